#include "environment/environment_values.h"

#include "platform/environment.h"
#include "platform/text.h"

namespace {

constexpr size_t kLongestValue = 32766;

}  // namespace

platform::HeapText ReadWholeVariable(const wchar_t* name) {
  // A variable can change size between the two reads only through this
  // thread, so the second read fits.
  wchar_t probe[1];
  size_t needed = platform::ReadEnvironment(name, probe);
  size_t chars = needed == 0 ? 1 : needed + 1;
  platform::HeapText value = platform::AllocateText(chars);
  if (value && needed != 0 && platform::ReadEnvironment(name, text::Span(value.get(), chars)) >= chars) {
    return platform::HeapText();
  }
  return value;
}

bool PublishVariable(const wchar_t* name, const wchar_t* value) {
  if (text::Length(value) > kLongestValue) return false;
  return platform::PutEnvironmentValue(name, value);
}
