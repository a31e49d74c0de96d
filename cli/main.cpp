// vlmax-cli: encodes standard input into a Velmira Max code text, or decodes a
// code text back into the message, for scripts and pipes.
//
// Exit status: 0 on success, 1 when the input cannot be decoded with the key
// or holds no code text at all, 2 for every other error. On an error one
// line goes to standard error. Nothing goes to standard output before the
// key and the whole input have been read and checked, and a code text has
// been decoded to its end (8-bit input from a pipe, with nothing to check,
// is encoded as it comes). A regular input file is checked in a first pass,
// which keeps what it made when that fits a bound, and written in a second,
// which converts it again piece by piece only when it was not kept, and
// which stops when the file is no longer the one checked. Whatever stops
// the program after it has begun to write (a failed write, such a file, a
// signal), a regular file that it was writing at its end is cut back to
// where it ended before.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VLMAX_NO_VECTORS)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <exception>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/cipher.h"
#include "cli/options.h"
#include "cli/streams.h"
#include "cli/terminal.h"
#include "io/key_file.h"
#include "text/convert.h"
#include "text/escape.h"
#include "text/unicode.h"
#include "text/windows1252.h"
#include "words/reasons.h"

namespace vlmax::cli {
namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitCannotDecode = 1;
constexpr int ExitError = 2;

constexpr std::string_view KeyFileOption = "--key-file";

int Complain(int status, const std::string& message) {
  [[maybe_unused]] const auto written = WriteAll(STDERR_FILENO, {"vlmax-cli: ", message, "\n"});
  return status;
}

int WriteOutput(Output& output, const std::vector<std::string_view>& parts) {
  if (auto written = output.Write(parts); !written)
    return Complain(ExitError, "cannot write standard output: " + written.error());
  return ExitSuccess;
}

// A file name as it stands in a message: on the one line, whatever it holds.
std::string Shown(std::string_view path) { return EscapeForMessage(path); }

struct Key {
  Text text;
  std::optional<std::string> error;
};

Key ReadKeyFile(const std::string& path) {
  Key key;
  Result<std::string, io::KeyFileError> bytes = io::ReadKeyFile(NativePathOf(path));
  if (!bytes) {
    const io::KeyFileFailure failure = bytes.error().failure;
    const bool opening = failure == io::KeyFileFailure::Missing || failure == io::KeyFileFailure::CannotOpen;
    key.error = std::string(opening ? "cannot open" : "cannot read") + " key file '" + Shown(path) +
                "': " + ReasonText(bytes.error().reason);
  } else if (bytes->empty()) {
    key.error = "key file '" + Shown(path) + "' is empty";
  } else {
    key.text = std::move(*bytes);
  }
  return key;
}

// The key typed on the terminal. Messages about it never show its characters.
Key ReadTypedKey() {
  Key key;
  // A key file may hold no more, and neither may a typed key.
  const Result<std::string, TerminalFailure> typed = ReadLineFromTerminal("Key: ", io::KeyFileLimit);
  if (!typed && typed.error().tooLong) {
    key.error = "the key typed on the terminal is longer than the 16 MiB (" +
                std::to_string(io::KeyFileLimit) + " bytes) a key may hold";
    return key;
  }
  if (!typed) {
    key.error = "no key: give --key-file PATH, or type the key on a terminal (cannot " + typed.error().what +
                ": " + typed.error().reason + ")";
    return key;
  }
  Result<Text, Unmappable> converted = UnicodeToText(*typed, OnUnmappable::Report);
  if (!converted) {
    const std::string column = std::to_string(converted.error().column);
    key.error =
        converted.error().invalidEncoding
            ? "the key typed on the terminal is not valid UTF-8 (at column " + column + ")"
            : "the key typed on the terminal holds a character that has no Windows-1252 byte (at column " +
                  column + ")";
  } else if (converted->empty()) {
    key.error = "the key typed on the terminal is empty";
  } else {
    key.text = std::move(*converted);
  }
  return key;
}

std::string CannotRead(const std::string& reason) { return "cannot read standard input: " + reason; }

constexpr std::string_view CannotDecode =
    "the code text cannot be decoded with this key (a wrong key, or a letter lost or added on the way)";
constexpr std::string_view NoCodeText =
    "no code text in the input: neither a code letter nor the tag 'VLMax'";

int FailToDecode(const DecodeFailure& failure) {
  return Complain(ExitCannotDecode, std::string(failure.noCodeText ? NoCodeText : CannotDecode));
}

// Input is taken in pieces of about this many bytes, and every piece of
// output is made from one: memory holds a few pieces, whatever the size of
// the input.
constexpr std::size_t PieceSize = std::size_t{1} << 20;

// Memory written before it is read, used again for each piece, never
// cleared.
class Scratch {
 public:
  char* Room(std::size_t size) {
    if (size > size_) {
      data_ = std::make_unique_for_overwrite<char[]>(size);
      size_ = size;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

std::string_view Between(const char* from, const char* to) {
  return {from, static_cast<std::size_t>(to - from)};
}

int CannotConvert(const Unmappable& where) {
  if (where.invalidEncoding) {
    return Complain(ExitError, "standard input is not UTF-8: " + DescribeUnmappable(where) +
                                   " (use --bytes for 8-bit text)");
  }
  return Complain(ExitError, "standard input holds " + DescribeUnmappable(where) +
                                 ", a character that has no Windows-1252 byte");
}

// Writes the code text (or the plain text) of 8-bit pieces as they are
// handed over, in UTF-8 unless bytes.
class Writer {
  // Plain text encoded into UTF-8 at a time: 300 KB of code text at most.
  static constexpr std::size_t CodePart = std::size_t{64} << 10;

 public:
  Writer(std::string_view key, bool encode, bool bytes, Output& output)
      : encoder_(key), decoder_(key), encode_(encode), bytes_(bytes), output_(output) {}

  // The next piece: plain text to encode, or code text to decode (which
  // was checked to decode).
  int Put(std::string_view piece, bool last) {
    // The code text goes straight into UTF-8 (its characters are all
    // ASCII or code letters), a part of the piece at a time, so that what
    // is written stays in the CPU's cache until it is written out; the
    // plain text is made in 8 bits first.
    const bool codeInUtf8 = encode_ && !bytes_;
    for (; codeInUtf8 && piece.size() > CodePart; piece.remove_prefix(CodePart)) {
      char* const out = utf8_.Room(MessageEncoder::MostEncodedUtf8(CodePart));
      if (const int status =
              WriteOutput(output_, {Between(out, encoder_.EncodeToUtf8(piece.substr(0, CodePart), out))});
          status != ExitSuccess) {
        return status;
      }
    }
    char* const eight = codeInUtf8 ? utf8_.Room(MessageEncoder::MostEncodedUtf8(piece.size()) + 2)
                        : encode_  ? eight_.Room(MessageEncoder::MostEncoded(piece.size()) + 2)
                                   : eight_.Room(MessageDecoder::MostDecoded(piece.size()));
    char* end = eight;
    if (codeInUtf8) {
      end = encoder_.EncodeToUtf8(piece, eight);
    } else if (encode_) {
      end = encoder_.EncodeTo(piece, eight);
    } else if (Result<char*, DecodeFailure> decoded = decoder_.DecodeTo(piece, eight)) {
      end = *decoded;
    } else {
      return FailToDecode(decoded.error());  // the input changed under the program
    }
    if (encode_ && last) {
      Text rest;
      encoder_.Finish(rest);
      rest.push_back('\n');
      // The blank and the line feed, ASCII: room for two was made.
      std::memcpy(end, rest.data(), rest.size());
      end += rest.size();
    }
    std::string_view result = Between(eight, end);
    if (!bytes_ && !encode_) {
      char* const utf8 = utf8_.Room(MostUtf8(result.size()) + 16);
      result = Between(utf8, TextToUtf8(result, utf8));
    }
    return WriteOutput(output_, {result});
  }

 private:
  MessageEncoder encoder_;
  MessageDecoder decoder_;
  bool encode_;
  bool bytes_;
  Output& output_;
  Scratch eight_;
  Scratch utf8_;
};

// Encodes 8-bit input from a pipe as it comes, holding none of it: there is
// nothing in it to check, and a pipe only ever ends, so no failure of the
// input can come after a part of the code text is written.
int EncodeAsItComes(std::string_view key, Output& output) {
  Writer writer(key, true, true, output);
  int status = ExitSuccess;
  const Result<Done, std::string> read = ReadInPieces(STDIN_FILENO, [&](std::string_view piece) {
    status = writer.Put(piece, false);
    return status == ExitSuccess;
  });
  if (!read) return Complain(ExitError, CannotRead(read.error()));
  if (status != ExitSuccess) return status;
  return writer.Put({}, true);
}

// Where a piece of UTF-8 may end, looked for in text from `from` on only
// (what lies before was looked at already, so a long text is not looked
// at again and again): where Utf8Pieces::CutBefore says, or at the end of
// the text when a malformed sequence stands before its last character (the
// conversion stops there anyway); 0 when neither.
std::size_t PieceEnd(std::string_view text, std::size_t from) {
  std::size_t start = std::min(from, text.size());
  // Back to the start of a character: up to three continuation bytes.
  for (int k = 0;
       k < 3 && start > 0 && start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80;
       ++k) {
    --start;
  }
  if (const std::size_t cut = Utf8Pieces::CutBefore(text.substr(start)); cut > 0) return start + cut;
  // A sequence in the last three bytes may only be cut short by the read.
  if (const std::size_t m = FindMalformed(text.substr(start));
      m != std::string_view::npos && start + m + 3 < text.size()) {
    return text.size();
  }
  return 0;
}

// Where UTF-8 may first be cut in text: before its first ASCII character
// other than LF (a character that has a byte, as Utf8Pieces::CutBefore
// asks); npos when it has none.
std::size_t FirstCut(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80 && byte != '\n') return at;
  }
  return std::string_view::npos;
}

// Text held until the whole input has been checked, in blocks that grow
// from 64 KiB to 16 MiB as it comes (a text that grows by copying would need
// half as much again while it moves), each let go once it is written.
class Kept {
 public:
  void Append(std::string_view text) {
    while (!text.empty()) {
      if (blocks_.empty() || used_ == blocks_.back().size()) {
        blocks_.emplace_back(blocks_.empty() ? FirstBlock : std::min(2 * blocks_.back().size(), LastBlock));
        used_ = 0;
      }
      const std::size_t n = std::min(text.size(), blocks_.back().size() - used_);
      std::memcpy(blocks_.back().data() + used_, text.data(), n);
      used_ += n;
      size_ += n;
      text.remove_prefix(n);
    }
  }

  bool empty() const { return blocks_.empty(); }
  std::size_t size() const { return size_; }

  // Hands the text to put, a block at a time and in order (last: whether
  // it is the last), letting each go once put has taken it; stops at the
  // first status that is not ExitSuccess, and gives it.
  template <class Put>
  int TakeOut(Put&& put) {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      const bool last = i + 1 == blocks_.size();
      const std::size_t length = last ? used_ : blocks_[i].size();
      if (const int status = put(std::string_view(blocks_[i].data(), length), last); status != ExitSuccess)
        return status;
      [[maybe_unused]] const LargeMemory done = std::move(blocks_[i]);  // its memory goes back
    }
    return ExitSuccess;
  }

 private:
  static constexpr std::size_t FirstBlock = std::size_t{64} << 10;
  static constexpr std::size_t LastBlock = std::size_t{16} << 20;
  std::vector<LargeMemory> blocks_;
  std::size_t used_ = 0;  // of the last block
  std::size_t size_ = 0;  // in all
};

// Writes what a first pass kept once the whole input has been checked: the
// code text of the message, or the plain text (decoded already) as it is.
// Plain text goes into UTF-8 a part at a time, so that what is written
// stays in the CPU's cache until it is written out.
int WriteKept(Kept& kept, std::string_view key, bool encode, bool bytes, Output& output) {
  constexpr std::size_t PlainPart = std::size_t{64} << 10;
  Writer writer(key, encode, bytes, output);
  if (encode && kept.empty()) return writer.Put({}, true);
  Scratch utf8;
  return kept.TakeOut([&](std::string_view piece, bool last) {
    if (encode) return writer.Put(piece, last);
    if (bytes) return WriteOutput(output, {piece});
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

// The most that input from a stream may keep in memory: half of what the
// system can spare once a first 16 MiB is kept (a short input does not ask),
// so that an endless input stops the program with a message, long before
// the system would have to end it, and the rest is left to other programs.
class HoldingLimit {
 public:
  static constexpr std::size_t AskFrom = std::size_t{16} << 20;

  bool Allows(std::size_t held) {
    if (held < AskFrom) return true;
    if (!most_) {
      const std::optional<std::uint64_t> spare = MemoryToSpare();
      most_ = spare ? held + static_cast<std::size_t>(std::min<std::uint64_t>(*spare / 2, SIZE_MAX - held))
                    : SIZE_MAX;
    }
    return held <= *most_;
  }

  std::string TooLong() const {
    const std::size_t most = most_.value_or(SIZE_MAX);
    return "standard input is longer than the " + std::to_string(most >> 20) + " MiB (" +
           std::to_string(most) +
           " bytes) that can be kept in memory here until all of it has been checked: give it as a regular "
           "file instead (< FILE), which is read a piece at a time";
  }

 private:
  std::optional<std::size_t> most_;
};

// Input that is not a regular file, read once: the 8-bit text is kept as it
// comes (the message, or the plain text of a code text, which is about a
// fifth of it) and written once the whole input has been checked.
int FromAStream(std::string_view key, bool encode, bool bytes, Output& output) {
  Utf8Pieces converter(encode ? OnUnmappable::Report : OnUnmappable::Drop);
  MessageDecoder decoder(key);
  std::optional<DecodeFailure> undecodable;
  std::optional<Unmappable> malformed;
  Kept kept;       // the message, or the plain text
  Text carried;    // UTF-8 after the last place where it may be cut
  Text converted;  // one piece in 8 bits
  Scratch plain;   // one piece decoded
  HoldingLimit limit;
  bool tooLong = false;
  auto take = [&](std::string_view eight) {
    if (encode) {
      kept.Append(eight);
    } else if (!undecodable) {
      char* const room = plain.Room(MessageDecoder::MostDecoded(eight.size()));
      if (Result<char*, DecodeFailure> decoded = decoder.DecodeTo(eight, room); !decoded) {
        undecodable = decoded.error();
      } else {
        kept.Append(Between(room, *decoded));
      }
    }
  };
  auto convert = [&](std::string_view utf8) {
    if (malformed) return;
    if (Result<Done, Unmappable> done = converter.Convert(utf8, converted); !done) {
      malformed = done.error();
    } else if (!converter.refused()) {
      take(converted);
    }
  };
  const Result<Done, std::string> read = ReadInPieces(STDIN_FILENO, [&](std::string_view piece) {
    if (bytes) {
      take(piece);
      tooLong = !limit.Allows(kept.size());
      return !tooLong && (encode || !undecodable);
    }
    // Most of a piece read is converted where it was read: only what is
    // carried from the piece before, up to the first place in this one
    // where UTF-8 may be cut (an ASCII character other than LF), and what
    // follows the last such place, are copied.
    const std::size_t first = FirstCut(piece);
    if (first != std::string_view::npos) {
      if (const std::size_t last = PieceEnd(piece, first + 1); last > first) {
        carried.append(piece.substr(0, first));
        if (!carried.empty()) convert(carried);
        convert(piece.substr(first, last - first));
        carried.assign(piece.substr(last));
        tooLong = !limit.Allows(kept.size() + carried.size());
        return !malformed && !tooLong;
      }
    }
    const std::size_t looked = carried.size();
    carried.append(piece);
    if (const std::size_t cut = PieceEnd(carried, looked); cut > 0) {
      convert(std::string_view(carried).substr(0, cut));
      carried.erase(0, cut);
    }
    tooLong = !limit.Allows(kept.size() + carried.size());
    return !malformed && !tooLong;
  });
  if (!read) return Complain(ExitError, CannotRead(read.error()));
  if (tooLong) return Complain(ExitError, limit.TooLong());
  if (!bytes) {
    convert(carried);
    if (malformed) return CannotConvert(*malformed);
    if (Result<Done, Unmappable> end = converter.Finish(); !end) return CannotConvert(end.error());
  }
  if (!encode) {
    if (undecodable) return FailToDecode(*undecodable);
    if (Result<Done, DecodeFailure> end = decoder.Finish(); !end) return FailToDecode(end.error());
  }
  return WriteKept(kept, key, encode, bytes, output);
}

// A cheap sum of a piece of input, to find out whether it changed between
// the check and the writing: 64-bit words added up, and those sums added
// up once more, so that the order of the words counts too. Eight sums side
// by side, 64 bytes a step: no sum waits for another. (Both passes run on
// the same CPU, so they take the same path.)
std::uint64_t SumOfRest(const char* data, std::size_t size, std::uint64_t (&a)[8], std::uint64_t (&b)[8]) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    a[0] += word;
    b[0] += a[0];
  }
  for (; i < size; ++i) {
    a[0] += static_cast<unsigned char>(data[i]);
    b[0] += a[0];
  }
  std::uint64_t sum = 0;
  for (int lane = 0; lane < 8; ++lane)
    sum = (sum << 7 | sum >> 57) ^ a[lane] ^ (b[lane] << 1 | b[lane] >> 63);
  return sum;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VLMAX_NO_VECTORS)
__attribute__((target("avx2"))) std::uint64_t SumOfWide(std::string_view piece) {
  __m256i va[2], vb[2];
  for (int v = 0; v < 2; ++v) {
    va[v] = _mm256_set1_epi64x(1);
    vb[v] = _mm256_setzero_si256();
  }
  std::size_t i = 0;
  for (; i + 64 <= piece.size(); i += 64) {
    for (int v = 0; v < 2; ++v) {
      va[v] = _mm256_add_epi64(
          va[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(piece.data() + i + 32 * v)));
      vb[v] = _mm256_add_epi64(vb[v], va[v]);
    }
  }
  std::uint64_t a[8], b[8];
  for (int v = 0; v < 2; ++v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + 4 * v), va[v]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + 4 * v), vb[v]);
  }
  return SumOfRest(piece.data() + i, piece.size() - i, a, b);
}
#endif

std::uint64_t SumOf(std::string_view piece) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VLMAX_NO_VECTORS)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return SumOfWide(piece);
#endif
  std::uint64_t a[8] = {1, 1, 1, 1, 1, 1, 1, 1}, b[8] = {};
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128i va[4], vb[4];
  for (int v = 0; v < 4; ++v) {
    va[v] = _mm_set1_epi64x(1);
    vb[v] = _mm_setzero_si128();
  }
  for (; i + 64 <= piece.size(); i += 64) {
    for (int v = 0; v < 4; ++v) {
      va[v] =
          _mm_add_epi64(va[v], _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece.data() + i + 16 * v)));
      vb[v] = _mm_add_epi64(vb[v], va[v]);
    }
  }
  for (int v = 0; v < 4; ++v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 2 * v), va[v]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 2 * v), vb[v]);
  }
#endif
  return SumOfRest(piece.data() + i, piece.size() - i, a, b);
}

constexpr std::string_view Changed =
    "Changed while it was read: its size, time or content is not what it was when it was checked";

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
        return quick ? LookAgain : CannotConvert(done.error());
      }
      if (quick && converter.refused()) return LookAgain;
      eight = converted;
    }
    if (encode && keep != nullptr) keep->Append(eight);
    if (!encode && !undecodable && !converter.refused()) {
      char* const room = plain.Room(MessageDecoder::MostDecoded(eight.size()));
      if (Result<char*, DecodeFailure> d = decoder.DecodeTo(eight, room); !d) {
        undecodable = d.error();
        if (bytes) break;
      } else if (keep != nullptr) {
        keep->Append(Between(room, *d));
      }
    }
  }
  if (Result<Done, Unmappable> end = converter.Finish(); !end)
    return quick ? LookAgain : CannotConvert(end.error());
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

// A regular file, in two passes over it, read a piece at a time: the first
// checks it all (CheckFile: every character converts, a code text decodes;
// quick, and made again exactly only when the input is at fault) and notes
// a sum of each piece; the second reads and converts it again piece by
// piece and writes the result as it goes. Between and during the passes,
// the file must stay the one that was checked: the same file, size and time
// of last change before the first pass, after it and after the second; each
// piece there in full and with the sum it had in the first pass, which is
// what notices a change that leaves the size and the time as they were (a
// time only as fine as the file system keeps it, a change made within the
// same tick). Otherwise the program stops with a message, and what it wrote
// to a regular file is cut back. 8-bit text to encode has nothing to
// convert: its first pass only reads it and notes the sums.
//
// What the first pass makes of UTF-8 (the message in 8 bits, or the plain
// text of a code text) is kept when it fits KeptFromAFile and the memory
// the system can spare: the second pass then writes it, converted and
// deciphered once, and only reads the file again for its sums, after
// writing, so that a change made meanwhile is still noticed.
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
  if (before != StateOf(STDIN_FILENO)) return Complain(ExitError, CannotRead(std::string(Changed)));
  const std::vector<std::size_t>& ends = pieces.ends;
  const std::vector<std::uint64_t>& sums = pieces.sums;

  if (kept) {
    if (const int status = WriteKept(*kept, key, encode, bytes, output); status != ExitSuccess) return status;
    for (std::size_t i = 0, at = 0; i < ends.size(); at = ends[i], ++i) {
      const Result<std::string_view, std::string> piece = input.Read(at, ends[i] - at);
      if (!piece) return Complain(ExitError, CannotRead(piece.error()));
      if (SumOf(*piece) != sums[i]) return Complain(ExitError, CannotRead(std::string(Changed)));
    }
    if (before != StateOf(STDIN_FILENO)) return Complain(ExitError, CannotRead(std::string(Changed)));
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
    if (i < sums.size() && SumOf(*piece) != sums[i])
      return Complain(ExitError, CannotRead(std::string(Changed)));
    std::string_view eight = *piece;
    if (!bytes) {
      if (!converter.Convert(*piece, converted) || converter.refused())
        return Complain(ExitError, CannotRead(std::string(Changed)));
      eight = converted;
    }
    if (const int status = writer.Put(eight, i + 1 >= ends.size()); status != ExitSuccess) return status;
    at = end;
  }
  if (before != StateOf(STDIN_FILENO)) return Complain(ExitError, CannotRead(std::string(Changed)));
  return ExitSuccess;
}

int Run(const Options& options, Output& output) {
  const bool encode = options.command == Command::Encode;
  const Key key = options.keyFile ? ReadKeyFile(*options.keyFile) : ReadTypedKey();
  if (key.error) return Complain(ExitError, *key.error);

  if (IsRegularFile(STDIN_FILENO)) return FromAFile(key.text, encode, options.bytes, output);
  if (encode && options.bytes) return EncodeAsItComes(key.text, output);
  return FromAStream(key.text, encode, options.bytes, output);
}

int Main(int argc, char** argv) {
  PrepareProcess();
  const std::vector<std::string> arguments = ArgumentsOf(argc, argv);
  const std::vector<std::string_view> args(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  const Result<Options, std::string> parsed = ParseOptions(args);
  if (!parsed) return Complain(ExitError, parsed.error() + ". Try 'vlmax-cli --help'.");
  const Options& options = *parsed;
  Output output(STDOUT_FILENO);
  if (options.help) return WriteOutput(output, {HelpText()});
  if (options.version) return WriteOutput(output, {"vlmax-cli " VLMAX_VERSION "\n"});

  // Whatever stops the work half-way, a regular file written at its end is
  // cut back to where it ended before: no part of a result stays there.
  int status = ExitError;
  try {
    status = Run(options, output);
  } catch (const std::bad_alloc&) {
    status = Complain(ExitError, "not enough memory for this input");
  } catch (const std::length_error&) {
    status = Complain(ExitError, "this input is too long");
  } catch (const std::exception& e) {
    status = Complain(ExitError, "cannot convert standard input: " + EscapeForMessage(e.what()));
  } catch (...) {
    status = Complain(ExitError, "cannot finish: an unexpected failure");
  }
  if (status != ExitSuccess) {
    if (auto cut = output.TakeBack(); !cut) Complain(status, cut.error());
  }
  return status;
}

}  // namespace
}  // namespace vlmax::cli

int main(int argc, char** argv) { return vlmax::cli::Main(argc, argv); }
