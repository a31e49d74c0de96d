// The fast paths of UTF-8 input and output against the character-by-
// character ones they stand for:
// - Utf8Pieces, fed the input in pieces cut where CutBefore allows, near
//   places picked by the input, gives what UnicodeToText gives for the whole
//   input (whose own reference is the unicode_to_text target), the same
//   text or the same failure at the same line and column; without places
//   counted, the same text or the same failure, its place aside;
// - HoldsOnlyWindows1252 (vector tests without converting) says yes
//   exactly where every character, read one by one, is well-formed and has
//   a byte, and such text converts to those bytes;
// - every Text in UTF-8 (Latin-1 letters with the euro sign, typographic
//   quotes and the other characters of Windows-1252 among them) converts
//   back to itself, whole and in pieces: the vector blocks against the byte
//   of each character;
// - TextPosition::AdvanceOver counts the place as Advance does, character
//   by character;
// - TextToUtf8 into memory writes what AppendUtf8 writes for each byte's
//   character.
//
// The first byte: bit 0 Drop (else Report); the next two bytes pick the
// lengths of the pieces; the rest is the input, as UTF-8 and as 8-bit text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "text/convert.h"
#include "text/position.h"
#include "text/unicode.h"
#include "text/windows1252.h"

namespace {

using namespace vlmax;

void CheckPieces(std::string_view utf8, OnUnmappable mode, std::size_t step,
                 Utf8Pieces::Places places = Utf8Pieces::Places::Counted) {
  const Result<Text, Unmappable> whole = UnicodeToText(utf8, mode);
  Utf8Pieces pieces(mode, places);
  Text all, piece;
  std::optional<Unmappable> failed;
  for (std::size_t at = 0; at < utf8.size() && !failed;) {
    std::size_t end = utf8.size();
    if (utf8.size() - at > step) {
      const std::size_t cut = Utf8Pieces::CutBefore(utf8.substr(at, step));
      if (cut > 0) end = at + cut;
    }
    if (Result<Done, Unmappable> done = pieces.Convert(utf8.substr(at, end - at), piece); !done) {
      failed = done.error();
    } else {
      all += piece;
    }
    at = end;
  }
  if (!failed) {
    if (Result<Done, Unmappable> end = pieces.Finish(); !end) failed = end.error();
  }
  fuzz::Require(whole.ok() == !failed.has_value());
  if (whole.ok()) {
    fuzz::Require(*whole == all);
  } else if (places == Utf8Pieces::Places::Counted) {
    fuzz::Require(whole.error() == *failed);
  } else {
    fuzz::Require(whole.error().character == failed->character &&
                  whole.error().invalidEncoding == failed->invalidEncoding);
  }
}

void CheckOnlyWindows1252(std::string_view utf8) {
  Text bytes;
  bool only = true;
  for (std::size_t at = 0; at < utf8.size() && only;) {
    const Decoded d = DecodeUtf8(utf8, at);
    const std::optional<unsigned char> byte = d.valid ? UnicodeToByte(d.character) : std::nullopt;
    only = byte.has_value();
    if (only) bytes.push_back(static_cast<char>(*byte));
    at += d.length;
  }
  fuzz::Require(HoldsOnlyWindows1252(utf8) == only);
  if (only) {
    const Result<Text, Unmappable> report = UnicodeToText(utf8, OnUnmappable::Report);
    fuzz::Require(report.ok() && *report == bytes);
  }
}

void CheckRoundTrip(std::string_view text, std::size_t step) {
  const std::string utf8 = TextToUtf8(text);  // itself checked by CheckOutput
  const Result<Text, Unmappable> back = UnicodeToText(utf8, OnUnmappable::Report);
  fuzz::Require(back.ok() && *back == text);
  fuzz::Require(HoldsOnlyWindows1252(utf8));
  CheckPieces(utf8, OnUnmappable::Report, step);
  CheckPieces(utf8, OnUnmappable::Drop, step, Utf8Pieces::Places::Skipped);
}

void CheckPlaces(std::string_view text) {
  TextPosition fast, slow;
  // In two parts, so that a CR at the end of the first meets an LF.
  const std::size_t half = text.size() / 2;
  fast.AdvanceOver(text.substr(0, half));
  fast.AdvanceOver(text.substr(half));
  for (char c : text) slow.Advance(CharCode(c));
  fuzz::Require(fast.line() == slow.line() && fast.column() == slow.column());
}

void CheckOutput(std::string_view text) {
  std::string want;
  for (char c : text) AppendUtf8(want, ByteToUnicode(static_cast<unsigned char>(c)));
  const auto room = std::make_unique<char[]>(MostUtf8(text.size()) + 16);
  const char* end = TextToUtf8(text, room.get());
  fuzz::Require(std::string_view(room.get(), static_cast<std::size_t>(end - room.get())) == want);
  fuzz::Require(TextToUtf8(text) == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const OnUnmappable mode = data[0] & 1 ? OnUnmappable::Drop : OnUnmappable::Report;
  const std::size_t step = 1 + (std::size_t{data[1]} | std::size_t{data[2]} << 8) % 4096;
  const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  CheckPieces(rest, mode, step);
  CheckPieces(rest, mode, step, Utf8Pieces::Places::Skipped);
  CheckOnlyWindows1252(rest);
  CheckRoundTrip(rest, step);
  CheckPlaces(rest);
  CheckOutput(rest);
  return 0;
}
