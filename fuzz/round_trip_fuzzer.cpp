// Any text and any non-empty key: EncodeMessage writes what the
// step-by-step encoder writes, and DecodeMessage gives the text back. The
// code text, spread out with characters at or below the threshold and then
// decoded with a key one character off, fails or gives a text that encodes
// to the same codes.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlmax;
  const auto input = fuzz::Split(data, size);
  if (!input) return 0;
  const Text code = EncodeMessage(input->text, input->key);
  fuzz::Require(code.size() == CodeTextLength(input->text.size()));
  fuzz::Require(code == fuzz::ReferenceEncode(input->text, input->key));
  const Result<Text, DecodeFailure> back = DecodeMessage(code, input->key);
  fuzz::Require(back.ok() && *back == input->text);

  // A line break after every 40 characters, as a mail program may add, and
  // a key whose last character is one off.
  Text wrapped;
  for (std::size_t i = 0; i < code.size(); ++i) {
    wrapped.push_back(code[i]);
    if (i % 40 == 39) wrapped += "\r\n";
  }
  Text otherKey(input->key);
  otherKey.back() = static_cast<char>(CharCode(otherKey.back()) + 1);
  const Result<Text, DecodeFailure> other = DecodeMessage(wrapped, otherKey);
  const auto reference = fuzz::ReferenceDecode(wrapped, otherKey);
  fuzz::Require(other.ok() == reference.has_value());
  if (other) {
    fuzz::Require(*other == *reference);
    fuzz::Require(EncodeMessage(*other, otherKey) == fuzz::Grouped(fuzz::Kept(code)));
  }
  return 0;
}
