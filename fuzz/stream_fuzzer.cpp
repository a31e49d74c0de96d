// MessageEncoder and MessageDecoder fed in pieces of random lengths, with keys
// of any length: the pieces together give exactly what EncodeMessage and
// DecodeMessage give in one piece, on code texts and on any other text; the
// encoder's UTF-8 (its vector blocks among it) is that code text, each
// character written in UTF-8 one by one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"

namespace {

// Cuts text into pieces of 0 to `longest` characters.
template <class Feed>
void InPieces(std::string_view text, std::minstd_rand& rng, std::size_t longest, Feed feed) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = std::min<std::size_t>(rng() % (longest + 1), text.size() - at);
    feed(text.substr(at, length));
    at += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlmax;
  const auto input = fuzz::Split(data, size);
  if (!input) return 0;
  std::minstd_rand rng(static_cast<std::uint32_t>(std::hash<std::string_view>{}(input->text)) | 1u);
  const std::size_t longests[] = {1, 7, 97, 1000};
  const std::size_t longest = longests[rng() % 4];

  const Text whole = EncodeMessage(input->text, input->key);
  MessageEncoder encoder(input->key);
  Text code;
  InPieces(input->text, rng, longest, [&](std::string_view piece) { encoder.Encode(piece, code); });
  encoder.Finish(code);
  fuzz::Require(code == whole);

  std::string wholeUtf8;
  for (char c : whole) {
    const unsigned ch = CharCode(c);
    if (ch < 0x80) {
      wholeUtf8.push_back(c);
    } else {
      wholeUtf8.push_back(static_cast<char>(0xC0 | ch >> 6));
      wholeUtf8.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
  }
  MessageEncoder utf8Encoder(input->key);
  std::string utf8;
  InPieces(input->text, rng, longest, [&](std::string_view piece) {
    const auto room = std::make_unique<char[]>(MessageEncoder::MostEncodedUtf8(piece.size()));
    utf8.append(room.get(), utf8Encoder.EncodeToUtf8(piece, room.get()));
  });
  Text rest;
  utf8Encoder.Finish(rest);  // ASCII: the tag, or the blank behind the last group
  utf8 += rest;
  fuzz::Require(utf8 == wholeUtf8);

  // The code text, and the input itself as a code text, decoded in pieces.
  for (const std::string_view codeText : {std::string_view(whole), input->text}) {
    const Result<Text, DecodeFailure> once = DecodeMessage(codeText, input->key);
    MessageDecoder decoder(input->key);
    Text plain;
    bool ok = true;
    InPieces(codeText, rng, longest, [&](std::string_view piece) {
      if (ok) ok = decoder.Decode(piece, plain).ok();
    });
    ok = ok && decoder.Finish().ok();
    fuzz::Require(ok == once.ok());
    if (ok) fuzz::Require(plain == *once);
  }
  return 0;
}
