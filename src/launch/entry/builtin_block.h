#pragma once
// A built-in text stored scrambled in a 512-byte block. The build scrambles
// it at compile time; a start-up initialiser unscrambles it in place and
// checks it before the entry point runs.
#include <cstddef>
#include <cstdint>

namespace builtin {

constexpr size_t kBlockBytes = 512;

struct Block {
  unsigned char bytes[kBlockBytes];
  uint32_t addend;
  uint32_t multiplier;
  uint32_t integrity;  // FNV-1a of the plain block
};

// The launcher's keystream: state = addend + multiplier * state (mod 2^32),
// each byte XORed with the low byte of the new state. Its own inverse.
constexpr void ApplyKeystream(unsigned char* bytes, size_t count, uint32_t addend, uint32_t multiplier) {
  uint32_t state = 0;
  for (size_t i = 0; i < count; ++i) {
    state = addend + multiplier * state;
    bytes[i] = static_cast<unsigned char>(bytes[i] ^ (state & 0xFFu));
  }
}

constexpr uint32_t Fnv1a(const unsigned char* bytes, size_t count) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

// Per-block parameters from the deliverable's seed; the multiplier is kept
// at 1 mod 4 so the keystream does not fall into a short cycle.
constexpr uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
constexpr uint32_t Addend(uint32_t seed, uint32_t index) { return Mix(seed * 4u + index) | 1u; }
constexpr uint32_t Multiplier(uint32_t seed, uint32_t index) { return (Mix(seed * 4u + index + 0x9E3779B9u) & ~3u) | 1u; }

// Not constexpr: reaching it stops the compilation.
void BuiltinTextLongerThan255Characters();

// Builds the scrambled block at compile time: the plain text never reaches
// the executable. `corrupt` flips one byte afterwards (a test deliverable).
consteval Block MakeBlock(const wchar_t* text, uint32_t seed, uint32_t index, bool corrupt) {
  Block block{};
  size_t chars = 0;
  while (text[chars] != L'\0') ++chars;
  if (chars > kBlockBytes / 2 - 1) BuiltinTextLongerThan255Characters();
  for (size_t i = 0; i < chars; ++i) {
    block.bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
    block.bytes[2 * i + 1] = static_cast<unsigned char>((text[i] >> 8) & 0xFF);
  }
  block.integrity = Fnv1a(block.bytes, kBlockBytes);
  block.addend = Addend(seed, index);
  block.multiplier = Multiplier(seed, index);
  ApplyKeystream(block.bytes, kBlockBytes, block.addend, block.multiplier);
  if (corrupt) block.bytes[0] ^= 0x5A;
  return block;
}

// Unscrambles in place; false when the integrity check fails.
inline bool Unscramble(Block& block) {
  ApplyKeystream(block.bytes, kBlockBytes, block.addend, block.multiplier);
  return Fnv1a(block.bytes, kBlockBytes) == block.integrity;
}

inline const wchar_t* Text(const Block& block) { return reinterpret_cast<const wchar_t*>(block.bytes); }

}  // namespace builtin
