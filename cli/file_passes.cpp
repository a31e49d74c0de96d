#include "cli/file_passes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cipher/cipher.h"
#include "cli/checksum.h"
#include "cli/messages.h"
#include "cli/pieces.h"
#include "cli/stream_input.h"
#include "cli/writer.h"
#include "text/convert.h"

namespace vlmax::cli {
namespace {

// Says that the file is no longer the one checked.
int Changed() { return Complain(ExitError, CannotRead(ChangedWhileRead())); }

// The pieces of a regular file that its first pass found, and the sum of
// each: in UTF-8, each ends where Utf8Pieces may cut (a long run with no
// such place is taken whole).
struct Pieces {
  std::vector<std::size_t> ends;
  std::vector<std::uint64_t> sums;
};

// What the quick first pass gives when the input is at fault: the exact
// pass is made then, to name the fault and its place.
constexpr int LookAgain = -1;

// The first pass over a regular file: reads it all, piece by piece, notes
// the pieces and their sums, and checks that every character converts and
// that a code text decodes. Exact, it reports a fault as it is found, with
// its line and column. Quick, it counts no places and only looks at UTF-8
// to encode where it holds characters of Windows-1252 alone (in vector
// steps, without converting it); on a fault in the input it gives
// LookAgain (a code text that does not decode is reported as it is: that
// message names no place). With keep, it keeps what the second pass would
// make again: the message in 8 bits, or the plain text of a code text.
int CheckFile(FileInPieces& input, std::string_view key, bool encode, bool bytes, bool quick, Pieces& pieces,
              Kept* keep = nullptr) {
  pieces = {};
  const std::size_t size = input.size();
  Utf8Pieces converter(encode ? OnUnmappable::Report : OnUnmappable::Drop,
                       quick ? Utf8Pieces::Places::Skipped : Utf8Pieces::Places::Counted);
  MessageDecoder decoder(key);
  std::optional<DecodeFailure> undecodable;
  Text converted;
  Scratch plain;
  for (std::size_t at = 0; at < size;) {
    std::size_t length = std::min(PieceSize, size - at);
    Result<std::string_view, std::string> piece = input.Read(at, length);
    std::size_t looked = 0;
    while (piece && !bytes && at + length < size) {
      if (const std::size_t cut = PieceEnd(*piece, looked); cut > 0) {
        length = cut;
        break;
      }
      looked = length;
      length = std::min(length + PieceSize, size - at);
      piece = input.Read(at, length);
    }
    if (!piece) return Complain(ExitError, CannotRead(piece.error()));
    const std::string_view taken = piece->substr(0, length);
    pieces.ends.push_back(at + length);
    at += length;
    pieces.sums.push_back(SumOf(taken));
    std::string_view eight = taken;
    if (!bytes) {
      // Converts, one byte a character; what is kept is converted anyway.
      if (quick && encode && keep == nullptr && HoldsOnlyWindows1252(taken)) continue;
      if (Result<Done, Unmappable> done = converter.Convert(taken, converted); !done) {
        return quick ? LookAgain : Complain(ExitError, CannotConvert(done.error()));
      }
      if (quick && converter.refused()) return LookAgain;
      eight = converted;
    }
    if (encode && keep != nullptr) {
      if (Result<Done, std::string> kept = keep->Append(eight); !kept)
        return Complain(ExitError, kept.error());
    }
    if (!encode && !undecodable && !converter.refused()) {
      char* const room = plain.Room(MessageDecoder::MostDecoded(eight.size()));
      if (Result<char*, DecodeFailure> d = decoder.DecodeTo(eight, room); !d) {
        undecodable = d.error();
        if (bytes) break;
      } else if (keep != nullptr) {
        if (Result<Done, std::string> kept = keep->Append(Between(room, *d)); !kept)
          return Complain(ExitError, kept.error());
      }
    }
  }
  if (Result<Done, Unmappable> end = converter.Finish(); !end)
    return quick ? LookAgain : Complain(ExitError, CannotConvert(end.error()));
  if (!encode) {
    if (undecodable) return FailToDecode(*undecodable);
    if (Result<Done, DecodeFailure> end = decoder.Finish(); !end) return FailToDecode(end.error());
  }
  return ExitSuccess;
}

// The most that the first pass over a regular file keeps for the second
// (the message in 8 bits, or the plain text of a code text): beyond it the
// second pass converts the file again, which holds one piece at a time.
constexpr std::size_t KeptFromAFile = std::size_t{256} << 20;

// Whether the first pass keeps what it makes of a file of size bytes: it
// saves converting UTF-8 again. 8-bit text has nothing to convert, and
// deciphering it again costs less than the fresh memory to keep it in.
bool WorthKeeping(std::size_t size, bool encode, bool bytes) {
  if (bytes) return false;
  const std::size_t most = encode ? size : MessageDecoder::MostDecoded(size);
  if (most > KeptFromAFile) return false;
  if (most < HoldingLimit::AskFrom) return true;
  const std::optional<std::uint64_t> spare = MemoryToSpare();
  return !spare || most <= *spare / 2;
}

}  // namespace

int FromAFile(std::string_view key, bool encode, bool bytes, Output& output) {
  Result<FileInPieces, std::string> opened = FileInPieces::Open(STDIN_FILENO);
  if (!opened) return Complain(ExitError, CannotRead(opened.error()));
  FileInPieces& input = *opened;
  const std::optional<FileState> before = StateOf(STDIN_FILENO);

  Pieces pieces;
  std::optional<Kept> kept;
  if (WorthKeeping(input.size(), encode, bytes)) kept.emplace();
  int checked = CheckFile(input, key, encode, bytes, true, pieces, kept ? &*kept : nullptr);
  if (checked == LookAgain) {
    kept.reset();
    checked = CheckFile(input, key, encode, bytes, false, pieces);
  }
  if (checked != ExitSuccess) return checked;
  if (before != StateOf(STDIN_FILENO)) return Changed();
  const std::vector<std::size_t>& ends = pieces.ends;
  const std::vector<std::uint64_t>& sums = pieces.sums;

  if (kept) {
    if (const int status = WriteKept(*kept, key, encode, bytes, output); status != ExitSuccess) return status;
    for (std::size_t i = 0, at = 0; i < ends.size(); at = ends[i], ++i) {
      const Result<std::string_view, std::string> piece = input.Read(at, ends[i] - at);
      if (!piece) return Complain(ExitError, CannotRead(piece.error()));
      if (SumOf(*piece) != sums[i]) return Changed();
    }
    if (before != StateOf(STDIN_FILENO)) return Changed();
    return ExitSuccess;
  }

  Writer writer(key, encode, bytes, output);
  // Every place was checked: a failure now can only be a change.
  Utf8Pieces converter(encode ? OnUnmappable::Report : OnUnmappable::Drop, Utf8Pieces::Places::Skipped);
  Text converted;
  std::size_t at = 0;
  for (std::size_t i = 0; i < ends.size() || i == 0; ++i) {
    const std::size_t end = ends.empty() ? 0 : ends[i];
    const Result<std::string_view, std::string> piece = input.Read(at, end - at);
    if (!piece) return Complain(ExitError, CannotRead(piece.error()));
    if (i < sums.size() && SumOf(*piece) != sums[i]) return Changed();
    std::string_view eight = *piece;
    if (!bytes) {
      if (!converter.Convert(*piece, converted) || converter.refused()) return Changed();
      eight = converted;
    }
    if (const int status = writer.Put(eight, i + 1 >= ends.size()); status != ExitSuccess) return status;
    at = end;
  }
  if (before != StateOf(STDIN_FILENO)) return Changed();
  return ExitSuccess;
}

}  // namespace vlmax::cli
