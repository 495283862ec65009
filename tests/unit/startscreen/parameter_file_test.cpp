// The parameter file, written through the system's MSXML: every element of
// the list, what survives, what is never saved, and the COM apartment.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/com_apartment.h"
#include "platform/xml_document.h"
#include "startscreen/node_text.h"
#include "startscreen/parameter_file.h"
#include "temp_folder.h"
#include "start_screen_fixtures.h"
#include "trace_capture.h"

using startscreen_test::kComplete;
using startscreen_test::TextAt;
using testing_support::FileExists;
using testing_support::HasInOrder;
using testing_support::Joined;
using testing_support::Narrow;
using testing_support::TraceCapture;
using testing_support::ReadTextFile;
using testing_support::TempFolder;
using testing_support::WriteTextFile;

namespace {


// Removes the first occurrence only. If the part is not found the text comes back unchanged, so
// the part must match kComplete character for character or the case would test a complete file.
std::string Without(std::string xml, const std::string& part) {
  size_t at = xml.find(part);
  if (at != std::string::npos) xml.erase(at, part.size());
  return xml;
}

// Holds the paths and values of one write. The members are initialised in declaration order and
// the later paths are built from the earlier ones, so folder, common, user and profile must keep
// this order.
class ParameterFile : public ::testing::Test {
 protected:
  TempFolder folder;
  std::wstring common = folder / L"common";
  std::wstring user = folder / L"user";
  std::wstring profile = user + L"\\ss20\\profiles\\Work";
  std::wstring file = profile + L"\\ini.xml";
  std::wstring templateFile = common + L"\\ss20\\ktss_files\\ini.xml";
  // Empty means no build number, and Status/String then equals Status/StartString.
  std::wstring installerBuild;

  // The result points into the fixture's own strings, so they must not change while it is in use.
  // Write builds it anew each time, which is how a changed installerBuild or path takes effect.
  StartScreenParams Params() const {
    return {common.c_str(), user.c_str(), L"WidgetDde", L"Ann Example", L"Example Ltd", L"Work",
            L"Widget 23.1", L"23.1", installerBuild.c_str()};
  }
  HRESULT Write() { return WriteStartScreenParams(Params(), file.c_str(), profile.c_str()); }
};

TEST_F(ParameterFile, CompleteFileReceivesEveryValueAndKeepsEverythingElse) {
  // No template is written here, so S_OK also shows that a complete file does not need one.
  WriteTextFile(file, kComplete);
  ASSERT_EQ(Write(), S_OK);
  // Some values replace old content: Caption goes from "stale caption" to the text of
  // StartCaption, Status/String from "Ready (1)" to "Ready" because the build is empty, and the
  // three commands are emptied.
  const std::pair<const wchar_t*, std::wstring> expected[] = {
      {L"MainAppParams/Name", L"Widget 23.1"},
      {L"MainAppParams/Version", L"23.1"},
      {L"MainAppParams/AppNames/StartCaption", L"Welcome"},
      {L"MainAppParams/AppNames/Caption", L"Welcome"},
      {L"MainAppParams/UserInfo/UserName", L"Ann Example"},
      {L"MainAppParams/UserInfo/CompanyName", L"Example Ltd"},
      {L"MainAppParams/DdeServer/AppName", L"WidgetDde"},
      {L"MainAppParams/PagesPath/HTMLsPath", profile + L"\\htmls"},
      {L"MainAppParams/Dirs/KtSsFilesSource", common + L"\\ss20\\ktss_files"},
      {L"MainAppParams/Dirs/SamplesPath", user + L"\\Samples"},
      {L"MainAppParams/Dirs/TestDrivePath", user + L"\\TestDrive"},
      {L"MainAppParams/Dirs/NnmsstcsPath", user + L"\\nnmsstcs"},
      {L"MainAppParams/Status/StartString", L"Ready"},
      {L"MainAppParams/Status/String", L"Ready"},
      {L"MainAppParams/Status/Value", L"1"},
      {L"MainAppParams/Commands/ShowTab", L""},
      {L"MainAppParams/Commands/ShowHtmlPage", L""},
      {L"MainAppParams/Commands/ShowHtmlElementById", L""},
      // Not in the list: as they were.
      {L"MainAppParams/Dirs/Other", L"keep"},
      {L"MainAppParams/Extra", L"untouched"},
      {L"MainAppParams/Extra/@lang", L"en"},
  };
  for (const auto& [path, text] : expected) EXPECT_EQ(TextAt(file, path), text) << path;
  // The comment and the root element's attribute are looked up in the raw text, since TextAt
  // selects below the root.
  std::string saved = ReadTextFile(file);
  EXPECT_NE(saved.find("<!-- keep this comment -->"), std::string::npos) << saved;
  EXPECT_NE(saved.find("schema=\"2\""), std::string::npos) << saved;
}

TEST_F(ParameterFile, InstallerBuildFollowsTheStartStringOnceHoweverOftenItIsWritten) {
  struct Case {
    const wchar_t* build;
    std::string startString;
    std::string savedString;  // as the file holds it
  };
  const Case cases[] = {
      {L"", "Ready", "<String>Ready</String>"},
      {L"1234", "Ready", "<String>Ready (1234)</String>"},
      {L"1234", "", "<String> (1234)</String>"},
      // The DOM hands out an element's text without its outer blanks.
      {L"9", "  Ready now ", "<String>Ready now (9)</String>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.savedString);
    std::string xml = kComplete;
    // 19 is the length of "<StartString>Ready<": 13 for the tag, 5 for the word and 1 for the
    // bracket, which the replacement puts back.
    xml.replace(xml.find("<StartString>Ready<"), 19, "<StartString>" + c.startString + "<");
    WriteTextFile(file, xml);
    installerBuild = c.build;
    ASSERT_EQ(Write(), S_OK);
    ASSERT_EQ(Write(), S_OK);  // the next start writes the same file again
    // After two writes the build must still appear once, "Ready (1234)" and not "Ready (1234)
    // (1234)". That holds because the text is derived from StartString, which keeps its value, and
    // not from the previous String.
    EXPECT_NE(ReadTextFile(file).find(c.savedString), std::string::npos) << ReadTextFile(file);
  }
}

TEST_F(ParameterFile, RootElementOfAnyNameWorks) {
  std::string xml = kComplete;
  // Renames the opening and the closing tag. The loop ends because the new name does not contain
  // the old one.
  for (size_t at; (at = xml.find("StartScreen")) != std::string::npos;) xml.replace(at, 11, "x-any");
  WriteTextFile(file, xml);
  EXPECT_EQ(Write(), S_OK);
  EXPECT_EQ(TextAt(file, L"MainAppParams/Name"), L"Widget 23.1");
  EXPECT_NE(ReadTextFile(file).find("<x-any schema=\"2\">"), std::string::npos);
}

// What the file holds afterwards when the operation does not finish.
enum class After { kFilled, kUnchanged, kTemplate, kMissing };

// One starting state of the two files and what must come of it. The status is compared exactly,
// because S_FALSE would pass a SUCCEEDED check although nothing was filled in.
struct FailureCase {
  const char* name;
  std::optional<std::string> parameterFile;  // nullopt: missing
  std::optional<std::string> templateFile;
  HRESULT status;
  After after;
};

TEST_F(ParameterFile, FileIsSavedOnlyWhenEveryElementWasSet) {
  const std::string malformed = "<StartScreen><MainAppParams><Name>x</Nam></StartScreen>";
  // Element paths start below the root, so with MainAppParams as the root itself
  // "MainAppParams/Name" finds nothing.
  const std::string rootIsMainAppParams = R"(<MainAppParams><Name>n</Name><Version>v</Version></MainAppParams>)";
  // The template stands in only for a file that is missing or does not parse. A file that loads
  // but lacks an element stays as it is, even with a complete template at hand. E_FAIL marks the
  // cases without any template to copy, S_FALSE those where a document does not parse or an
  // element is missing. The malformed template has one more blank than the malformed file, so the
  // two can be told apart afterwards.
  const FailureCase cases[] = {
      {"malformed file, template copied and filled", malformed, kComplete, S_OK, After::kFilled},
      {"empty file, template copied and filled", std::string(), kComplete, S_OK, After::kFilled},
      {"missing file, template copied and filled", std::nullopt, kComplete, S_OK, After::kFilled},
      {"malformed file, no template", malformed, std::nullopt, E_FAIL, After::kUnchanged},
      {"missing file, no template", std::nullopt, std::nullopt, E_FAIL, After::kMissing},
      // MSXML reports a document that does not parse with S_FALSE.
      {"malformed file, malformed template", malformed, malformed + " ", S_FALSE, After::kTemplate},
      {"template without Status/Value", std::nullopt, Without(kComplete, "<Value>0</Value>"), S_FALSE,
       After::kTemplate},
      {"file without Status/Value", Without(kComplete, "<Value>0</Value>"), kComplete, S_FALSE, After::kUnchanged},
      {"file without Commands/ShowHtmlElementById", Without(kComplete, "<ShowHtmlElementById>id</ShowHtmlElementById>"),
       kComplete, S_FALSE, After::kUnchanged},
      {"file without AppNames/StartCaption", Without(kComplete, "<StartCaption>Welcome</StartCaption>"), kComplete,
       S_FALSE, After::kUnchanged},
      {"file without Status/StartString, with a build", Without(kComplete, "<StartString>Ready</StartString>"),
       kComplete, S_FALSE, After::kUnchanged},
      {"root element is MainAppParams", rootIsMainAppParams, kComplete, S_FALSE, After::kUnchanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder caseFolder;
    // The fixture derived its paths once, at construction, so each one has to be assigned again
    // for the new folder.
    common = caseFolder / L"common";
    user = caseFolder / L"user";
    profile = user + L"\\ss20\\profiles\\Work";
    file = profile + L"\\ini.xml";
    templateFile = common + L"\\ss20\\ktss_files\\ini.xml";
    installerBuild = L"77";
    // The profile folder exists in every case, so a case without a parameter file lacks just the
    // file.
    testing_support::MakeFolders(profile);
    if (c.parameterFile) WriteTextFile(file, *c.parameterFile);
    if (c.templateFile) WriteTextFile(templateFile, *c.templateFile);

    EXPECT_EQ(Write(), c.status);
    switch (c.after) {
      case After::kFilled:
        EXPECT_EQ(TextAt(file, L"MainAppParams/Name"), L"Widget 23.1");
        EXPECT_EQ(TextAt(file, L"MainAppParams/Status/String"), L"Ready (77)");
        break;
      case After::kUnchanged:
        // Reading the optional is valid because each kUnchanged case supplies a parameter file.
        // The same goes for kTemplate and the template below.
        EXPECT_EQ(ReadTextFile(file), *c.parameterFile);
        break;
      case After::kTemplate:
        EXPECT_EQ(ReadTextFile(file), *c.templateFile);
        break;
      case After::kMissing:
        EXPECT_FALSE(FileExists(file));
        break;
    }
    // A template that does not exist reads as an empty string, hence the fallback.
    EXPECT_EQ(ReadTextFile(templateFile), c.templateFile.value_or(""));  // never written
  }
}

TEST_F(ParameterFile, TraceGivesTheResultInHexWithWhatItMeans) {
  const std::string malformed = "<StartScreen><MainAppParams><Name>x</Nam></StartScreen>";
  struct Case {
    const char* name;
    std::optional<std::string> parameterFile;  // nullopt: missing
    std::optional<std::string> templateFile;
    std::wstring build;
    std::vector<std::string> lines;  // "<file>" stands for the parameter file, "<template>" for the template
  };
  // 0x80004005 is E_FAIL and 0x00000001 is S_FALSE. A "*" takes the place of an error number that
  // the test does not pin down. For a missing element the line names its full path, so each case
  // removes a different element.
  const Case cases[] = {
      {"complete file", kComplete, std::nullopt, L"", {"parameter file <file>: 0x00000000 (written)"}},
      {"missing file, template copied",
       std::nullopt,
       kComplete,
       L"",
       {"parameter file <file> not loaded (0x*", "parameter file <file>: 0x00000000 (template copied, then written)"}},
      {"missing file, no template",
       std::nullopt,
       std::nullopt,
       L"",
       {"parameter file <file>: 0x80004005 (not loaded, and the template cannot be copied: error *"}},
      {"malformed file and template",
       malformed,
       malformed + " ",
       L"",
       {"parameter file <file>: 0x00000001 (template copied, but the copy cannot be loaded either)"}},
      {"file without Status/Value",
       Without(kComplete, "<Value>0</Value>"),
       std::nullopt,
       L"",
       {"parameter file <file>: 0x00000001 (element MainAppParams/Status/Value missing; nothing saved)"}},
      // The element copied from, not the one copied to.
      {"file without AppNames/StartCaption",
       Without(kComplete, "<StartCaption>Welcome</StartCaption>"),
       std::nullopt,
       L"",
       {"parameter file <file>: 0x00000001 (element MainAppParams/AppNames/StartCaption missing; nothing saved)"}},
      {"file without Status/StartString, with a build",
       Without(kComplete, "<StartString>Ready</StartString>"),
       std::nullopt,
       L"77",
       {"parameter file <file>: 0x00000001 (element MainAppParams/Status/StartString missing; nothing saved)"}},
      {"file without AppNames/Caption",
       Without(kComplete, "<Caption>stale caption</Caption>"),
       std::nullopt,
       L"",
       {"parameter file <file>: 0x00000001 (element MainAppParams/AppNames/Caption missing; nothing saved)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share the fixture's folder, so files left by the previous case have to go first.
    // The paths themselves stay valid.
    testing_support::RemoveTree(folder.path());
    testing_support::MakeFolders(profile);
    if (c.parameterFile) WriteTextFile(file, *c.parameterFile);
    if (c.templateFile) WriteTextFile(templateFile, *c.templateFile);
    installerBuild = c.build;
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
      for (auto [token, path] : {std::pair{"<file>", file}, std::pair{"<template>", templateFile}}) {
        // Puts the real path in place of each token. The loop ends because a Windows path cannot
        // contain "<" or ">", so the inserted text never holds a token again.
        for (size_t at; (at = line.find(token)) != std::string::npos;) line.replace(at, strlen(token), Narrow(path));
      }
      expected.push_back(line);
    }
    // The capture starts after the files are in place and spans just the write. The status is
    // ignored here, since the trace line carries it.
    TraceCapture capture;
    Write();
    std::vector<std::string> lines = capture.Finish();
    EXPECT_TRUE(HasInOrder(lines, expected)) << Joined(lines);
  }
}

TEST(ParseErrorLine, IsOneLineWithThePathReasonLineAndPosition) {
  struct Case {
    const wchar_t* reason;
    long line;
    long position;
    const wchar_t* expected;
  };
  // Each line feed in the reason becomes a blank while a carriage return stays: "second\r\nthird"
  // turns into "second\r third". Line and position are printed as signed numbers, so -1 and the
  // largest 32-bit value come out as they are.
  const Case cases[] = {
      {L"error", 0, 0, L"can't load 'C:\\p\\ini.xml' - 'error' at line 0 at 0\r\n"},
      {L"End tag 'Nam' does not match.\n", 3, 17,
       L"can't load 'C:\\p\\ini.xml' - 'End tag 'Nam' does not match. ' at line 3 at 17\r\n"},
      {L"first\nsecond\r\nthird", -1, 2147483647,
       L"can't load 'C:\\p\\ini.xml' - 'first second\r third' at line -1 at 2147483647\r\n"},
      {L"", 1, 1, L"can't load 'C:\\p\\ini.xml' - '' at line 1 at 1\r\n"},
  };
  for (const auto& c : cases) {
    platform::HeapText line = FormatParseErrorLine(L"C:\\p\\ini.xml", c.reason, c.line, c.position);
    ASSERT_TRUE(line);
    EXPECT_STREQ(line.get(), c.expected);
  }
  // A reason of 5000 characters must arrive whole, so the line cannot be built in a small fixed
  // buffer.
  std::wstring longReason(5000, L'r');
  platform::HeapText line = FormatParseErrorLine(L"C:\\p\\ini.xml", longReason.c_str(), 1, 2);
  ASSERT_TRUE(line);
  EXPECT_EQ(std::wstring(line.get()), L"can't load 'C:\\p\\ini.xml' - '" + longReason + L"' at line 1 at 2\r\n");
}

// SetNodeText and CopyNodeText on a document in memory.
class NodeText : public ::testing::Test {
 protected:
  // This is SetUp and not a constructor because the ASSERT macros return from the function, which
  // a constructor does not allow. If one fails here, the test body does not run.
  void SetUp() override {
    WriteTextFile(folder / L"doc.xml", R"(<r><A><B>first</B><B>second</B></A><C>text<D>child</D></C><E/></r>)");
    ASSERT_EQ(document.Create(), S_OK);
    ASSERT_EQ(path.Make((folder / L"doc.xml").c_str()), S_OK);
    bool loaded = false;
    ASSERT_EQ(document.Load(path, loaded), S_OK);
    // The status and the flag are checked separately, as root is only worth asking for once the
    // document has parsed.
    ASSERT_TRUE(loaded);
    ASSERT_EQ(document.Root(root), S_OK);
  }
  // Returns the text of the first match below the root. "<no match>" keeps a missing element
  // distinct from an empty one, such as E at the start.
  std::wstring Text(const wchar_t* query) {
    platform::XmlNode node;
    if (root.SelectSingle(query, node) != S_OK) return L"<no match>";
    platform::XmlText text;
    EXPECT_EQ(node.GetText(text), S_OK);
    return text.get();
  }

  // Must stay the first member: members are destroyed in reverse order, so the document and the
  // node release their COM objects before the apartment goes.
  platform::ComApartment apartment;
  TempFolder folder;
  platform::XmlDocument document;
  platform::XmlFilePath path;
  platform::XmlNode root;
};

TEST_F(NodeText, SetsTheFirstMatchAndReplacesTheWholeContent) {
  EXPECT_EQ(SetNodeText(root, L"A/B", L"new"), S_OK);
  // An element's text joins the text of everything below it, so "newsecond" shows that the first B
  // changed and the second did not.
  EXPECT_EQ(Text(L"A"), L"newsecond");
  // C holds text and a child element D. Setting its text replaces both, so D can no longer be
  // found.
  EXPECT_EQ(SetNodeText(root, L"C", L"flat"), S_OK);
  EXPECT_EQ(Text(L"C"), L"flat");
  EXPECT_EQ(Text(L"C/D"), L"<no match>");
  // Markup characters are taken as plain text and read back the same, so callers need not escape
  // them.
  EXPECT_EQ(SetNodeText(root, L"E", L"a < b & c"), S_OK);
  EXPECT_EQ(Text(L"E"), L"a < b & c");
}

TEST_F(NodeText, MissingElementsAnswerSFalseAndChangeNothing) {
  EXPECT_EQ(SetNodeText(root, L"A/X", L"new"), S_FALSE);
  // With the source missing, the target E must stay empty and not receive some default.
  EXPECT_EQ(CopyNodeText(root, L"X", L"E"), S_FALSE);
  EXPECT_EQ(Text(L"E"), L"");
  // Here the source exists and the target does not, which gives the same answer.
  EXPECT_EQ(CopyNodeText(root, L"A/B", L"X"), S_FALSE);
  EXPECT_EQ(Text(L"A"), L"firstsecond");
  // Copying takes the joined text "textchild" and not the child element, so E ends up with text
  // alone.
  EXPECT_EQ(CopyNodeText(root, L"C", L"E"), S_OK);
  EXPECT_EQ(Text(L"E"), L"textchild");
}

// A new document would load asynchronously; the documentation lets load
// return before the file was read then (Wine's MSXML always loads at once,
// so only the property can show it).
TEST(ParameterFileDocument, LoadsSynchronously) {
  platform::ComApartment apartment;
  platform::XmlDocument document;
  ASSERT_EQ(document.Create(), S_OK);
  // Starts as true, so a call that left the variable untouched would fail the check below.
  bool async = true;
  EXPECT_EQ(document.LoadsAsynchronously(async), S_OK);
  EXPECT_FALSE(async);
}

TEST(ParameterFileCom, ThreadIsFreeToChooseItsApartmentAfterwards) {
  TempFolder folder;
  std::wstring file = folder / L"ini.xml";
  WriteTextFile(file, kComplete);
  StartScreenParams params{L"C:\\c", L"C:\\u", L"a", L"u", L"c", L"p", L"t", L"1.0", L""};
  ASSERT_EQ(WriteStartScreenParams(params, file.c_str(), folder.path().c_str()), S_OK);
  // What the main DLL asks for later must not be refused, and COM must not
  // still count an initialisation of ours (S_FALSE).
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // Ends the first apartment, since a thread cannot change its model while one is active. Asking
  // for the multithreaded model would otherwise give RPC_E_CHANGED_MODE.
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST(ParameterFileCom, ThreadThatAlreadyHasAnApartmentKeepsIt) {
  TempFolder folder;
  std::wstring file = folder / L"ini.xml";
  WriteTextFile(file, kComplete);
  StartScreenParams params{L"C:\\c", L"C:\\u", L"a", L"u", L"c", L"p", L"t", L"1.0", L""};
  // Both models are tried, since the write has to work in whichever apartment the caller has
  // chosen.
  for (DWORD model : {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED}) {
    ASSERT_EQ(CoInitializeEx(nullptr, model), S_OK);
    EXPECT_EQ(WriteStartScreenParams(params, file.c_str(), folder.path().c_str()), S_OK);
    EXPECT_EQ(TextAt(file, L"MainAppParams/Version"), L"1.0");
    // S_OK here would mean that the write had released the caller's initialisation, and
    // RPC_E_CHANGED_MODE that it had left the thread in another model.
    EXPECT_EQ(CoInitializeEx(nullptr, model), S_FALSE);  // still the caller's apartment
    // Each successful CoInitializeEx needs its own CoUninitialize, and S_FALSE counts as success,
    // so there are two. With only one, the next model in the loop would be refused.
    CoUninitialize();
    CoUninitialize();
  }
}

}  // namespace
