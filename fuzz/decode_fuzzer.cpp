// DecodeMessage on any bytes with any key: it never crashes, gives what the
// step-by-step decoder gives, and a text it gives encodes, with the same key,
// into exactly the kept characters in the code text format.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlmax;
  const auto input = fuzz::Split(data, size);
  if (!input) return 0;
  const Result<Text, DecodeFailure> result = DecodeMessage(input->text, input->key);
  const auto reference = fuzz::ReferenceDecode(input->text, input->key);
  fuzz::Require(result.ok() == reference.has_value());
  if (result) {
    fuzz::Require(*result == *reference);
    fuzz::Require(EncodeMessage(*result, input->key) == fuzz::Grouped(fuzz::Kept(input->text)));
  }
  return 0;
}
