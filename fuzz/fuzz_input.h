// Shared by the fuzz targets: how an input is split into a key and a text,
// and the encoder and decoder written out step by step, one character at a
// time, as the reference the cipher is checked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/cipher.h"

namespace vlmax::fuzz {

// The first two bytes give the key's length (1 to the bytes that follow),
// then the key, then the text.
struct KeyAndText {
  std::string_view key;
  std::string_view text;
};

inline std::optional<KeyAndText> Split(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return std::nullopt;
  const std::size_t rest = size - 2;
  const std::size_t keyLength = 1 + (std::size_t{data[0]} | std::size_t{data[1]} << 8) % rest;
  const auto* bytes = reinterpret_cast<const char*>(data + 2);
  return KeyAndText{{bytes, keyLength}, {bytes + keyLength, rest - keyLength}};
}

inline const CodeTable& Table() {
  static const CodeTable table = [] {
    CodeTable t;
    BuildCodeTable(t);
    return t;
  }();
  return table;
}

// The tag, then the raw code cut into groups of five, each followed by a
// blank.
inline Text Grouped(std::string_view raw) {
  Text out(CodeTag);
  for (std::size_t q = 0; q < raw.size(); q += 5) {
    out += raw.substr(q, 5);
    out += ' ';
  }
  return out;
}

inline Text ReferenceEncode(std::string_view plain, std::string_view key) {
  Text raw;
  std::size_t keyPosition = 0;
  for (char c : plain) {
    const auto& code = Table()[CharCode(c) + CharCode(key[keyPosition])];
    raw.append(code.data(), 2);
    keyPosition = (keyPosition + 1) % key.size();
  }
  return Grouped(raw);
}

inline Text Kept(std::string_view codeText) {
  Text kept;
  for (char c : codeText) {
    if (CharCode(c) > CodeThreshold) kept.push_back(c);
  }
  return kept;
}

// Nothing when the decode fails: also for a text with no code character and
// no tag, which is no code text at all.
inline std::optional<Text> ReferenceDecode(std::string_view codeText, std::string_view key) {
  const Text kept = Kept(codeText);
  if (kept.empty() && codeText.find(CodeTag.substr(0, 5)) == std::string_view::npos) return std::nullopt;
  Text plain;
  std::size_t keyPosition = 0;
  for (std::size_t p = 0; p < kept.size(); p += 2) {
    const int n = FindCode(std::string_view(kept).substr(p, 2));
    const int v = n - static_cast<int>(CharCode(key[keyPosition]));
    if (v < 0 || v > 255) return std::nullopt;
    plain.push_back(static_cast<char>(v));
    keyPosition = (keyPosition + 1) % key.size();
  }
  return plain;
}

inline void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace vlmax::fuzz
