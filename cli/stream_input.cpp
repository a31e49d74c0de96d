/*
 * Reads standard input once and turns it into code text or plain text on the output. In
 * FromAStream each piece passes through convert (UTF-8 to 8 bits, left out for bytes), take (which
 * decodes unless encoding) and keep; failures are noted in shared variables and judged after the
 * reading. Only then does WriteKept encode the kept text or write the decoded text out.
 * EncodeAsItComes holds nothing and writes piece by piece.
 */
#include "cli/stream_input.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "cipher/cipher.h"
#include "cli/messages.h"
#include "cli/pieces.h"
#include "cli/writer.h"
#include "text/convert.h"
#include "text/windows1252.h"

namespace vlmax::cli {

int WriteKept(Kept& kept, std::string_view key, bool encode, bool bytes, Output& output) {
  constexpr std::size_t PlainPart = std::size_t{64} << 10;
  Writer writer(key, encode, bytes, output);
  // TakeOut calls put for no block at all when nothing is kept, so the writer would never be told
  // of the end.
  if (encode && kept.empty()) return writer.Put({}, true);
  Scratch utf8;
  return kept.TakeOut([&](std::string_view piece, bool last) {
    if (encode) return writer.Put(piece, last);
    if (bytes) return WriteOutput(output, {piece});
    // One room serves all parts of the piece: 150 KiB go out as 64, 64 and 22 KiB, each
    // overwriting the one before.
    char* const room = utf8.Room(MostUtf8(std::min(piece.size(), PlainPart)) + 16);
    for (; !piece.empty(); piece.remove_prefix(std::min(piece.size(), PlainPart))) {
      const std::string_view part = piece.substr(0, PlainPart);
      if (const int status = WriteOutput(output, {Between(room, TextToUtf8(part, room))});
          status != ExitSuccess) {
        return status;
      }
    }
    return ExitSuccess;
  });
}

bool HoldingLimit::Allows(std::size_t held) {
  if (held < AskFrom) return true;
  if (!most_) {
    const std::optional<std::uint64_t> spare = MemoryToSpare();
    // Asked once, then kept: with 16 MiB held and 8 GiB to spare, the most is 16 MiB + 4 GiB. The
    // inner minimum keeps the sum from overflowing.
    most_ = spare ? held + static_cast<std::size_t>(std::min<std::uint64_t>(*spare / 2, SIZE_MAX - held))
                  : SIZE_MAX;
  }
  return held <= *most_;
}
int FromAStream(std::string_view key, bool encode, bool bytes, Output& output) {
  Utf8Pieces converter(encode ? OnUnmappable::Report : OnUnmappable::Drop);
  MessageDecoder decoder(key);
  std::optional<DecodeFailure> undecodable;
  std::optional<Unmappable> malformed;
  Kept kept(true);                    // the message, or the plain text
  std::optional<std::string> unkept;  // why the temporary file failed
  Text carried;                       // UTF-8 after the last place where it may be cut
  Text converted;                     // one piece in 8 bits
  Scratch plain;                      // one piece decoded
  HoldingLimit limit;
  bool tooLong = false;
  auto keep = [&](std::string_view text) {
    if (unkept) return;
    if (Result<Done, std::string> done = kept.Append(text); !done) unkept = done.error();
  };
  auto take = [&](std::string_view eight) {
    if (encode) {
      keep(eight);
    } else if (!undecodable) {
      // The room is overwritten by the next piece, which is fine because Append copies the text.
      char* const room = plain.Room(MessageDecoder::MostDecoded(eight.size()));
      if (Result<char*, DecodeFailure> decoded = decoder.DecodeTo(eight, room); !decoded) {
        undecodable = decoded.error();
      } else {
        keep(Between(room, *decoded));
      }
    }
  };
  auto convert = [&](std::string_view utf8) {
    if (malformed) return;
    if (Result<Done, Unmappable> done = converter.Convert(utf8, converted); !done) {
      // After a refusal nothing more is kept, but converting goes on, so an error from Convert
      // further on is still found.
      malformed = done.error();
    } else if (!converter.refused()) {
      take(converted);
    }
  };
  const Result<Done, std::string> read = ReadInPieces(STDIN_FILENO, [&](std::string_view piece) {
    if (bytes) {
      take(piece);
      tooLong = !limit.Allows(kept.size());
      return !tooLong && !unkept && (encode || !undecodable);
    }
    // Most of a piece read is converted where it was read: only what is
    // carried from the piece before, up to the first place in this one
    // where UTF-8 may be cut (an ASCII character other than LF), and what
    // follows the last such place, are copied.
    const std::size_t first = FirstCut(piece);
    if (first != std::string_view::npos) {
      // If carried is the byte C3 and the piece starts with A9 and a space, first is 1: A9
      // completes the character in carried, and the rest is converted in place.
      if (const std::size_t last = PieceEnd(piece, first + 1); last > first) {
        carried.append(piece.substr(0, first));
        if (!carried.empty()) convert(carried);
        convert(piece.substr(first, last - first));
        carried.assign(piece.substr(last));
        tooLong = !limit.Allows(kept.size() + carried.size());
        return !malformed && !tooLong && !unkept;
      }
    }
    // Taken before the append, so that PieceEnd searches only the new bytes.
    const std::size_t looked = carried.size();
    carried.append(piece);
    if (const std::size_t cut = PieceEnd(carried, looked); cut > 0) {
      convert(std::string_view(carried).substr(0, cut));
      carried.erase(0, cut);
    }
    // Input that offers no cut piles up in carried, so that counts towards the limit too.
    tooLong = !limit.Allows(kept.size() + carried.size());
    // A decoding failure does not stop the reading here: malformed UTF-8 later in the input is
    // reported ahead of it.
    return !malformed && !tooLong && !unkept;
  });
  // A stop asked for by the callback comes back as Done, so its cause has to be looked up in the
  // variables below.
  if (!read) return Complain(ExitError, CannotRead(read.error()));
  if (unkept) return Complain(ExitError, *unkept);
  if (tooLong) return Complain(ExitError, TooLongToHold(limit.most()));
  if (!bytes) {
    // At the end of input the remainder needs no further cut; after an earlier malformed sequence
    // this does nothing.
    convert(carried);
    if (unkept) return Complain(ExitError, *unkept);
    if (malformed) return Complain(ExitError, CannotConvert(*malformed));
    if (Result<Done, Unmappable> end = converter.Finish(); !end)
      return Complain(ExitError, CannotConvert(end.error()));
  }
  if (!encode) {
    if (undecodable) return FailToDecode(*undecodable);
    if (Result<Done, DecodeFailure> end = decoder.Finish(); !end) return FailToDecode(end.error());
  }
  return WriteKept(kept, key, encode, bytes, output);
}

int EncodeAsItComes(std::string_view key, Output& output) {
  Writer writer(key, true, true, output);
  int status = ExitSuccess;
  const Result<Done, std::string> read = ReadInPieces(STDIN_FILENO, [&](std::string_view piece) {
    status = writer.Put(piece, false);
    return status == ExitSuccess;
  });
  if (!read) return Complain(ExitError, CannotRead(read.error()));
  if (status != ExitSuccess) return status;
  // No piece is known to be the last when it arrives, so an empty one ends the code text, for
  // empty input too.
  return writer.Put({}, true);
}

}  // namespace vlmax::cli
