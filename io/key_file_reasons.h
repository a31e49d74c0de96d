// Why a file was refused or cut short, as a value: what the key-file readers
// of both platforms give, and vlmax-cli of its standard input. The words for
// each are words/reasons.h's (ReasonText).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vlmax::io {

enum class NodeKind { Directory, NamedPipe, CharacterDevice, BlockDevice, Socket, Other };

struct FileReason {
  enum class Kind {
    System,        // the system's own words, in `system` (UTF-8)
    NulInName,     // the name holds a NUL character, so the system would read another file
    BrokenName,    // a UTF-16 name holds half of a surrogate pair
    NotAFile,      // `node` says what it is instead
    TooLarge,      // `size` bytes, more than KeyFileLimit
    GrewTooLarge,  // grew past KeyFileLimit while it was read
    Shrank,        // from `size` to `to` bytes while it was read
    NonePicked,    // the web page: the user picked no file
  };
  Kind kind = Kind::System;
  std::string system;
  NodeKind node = NodeKind::Other;
  std::uint64_t size = 0;
  std::uint64_t to = 0;
  friend bool operator==(const FileReason&, const FileReason&) = default;
};

// A reason that needs nothing more than its kind (NulInName, BrokenName,
// GrewTooLarge, NonePicked).
inline FileReason ReasonOf(FileReason::Kind kind) {
  FileReason reason;
  reason.kind = kind;
  return reason;
}
inline FileReason SystemFailure(std::string words) {
  FileReason reason;
  reason.system = std::move(words);
  return reason;
}
inline FileReason NotAFileReason(NodeKind kind) {
  FileReason reason = ReasonOf(FileReason::Kind::NotAFile);
  reason.node = kind;
  return reason;
}
inline FileReason TooLargeReason(std::uint64_t size) {
  FileReason reason = ReasonOf(FileReason::Kind::TooLarge);
  reason.size = size;
  return reason;
}
inline FileReason GrewTooLargeReason() { return ReasonOf(FileReason::Kind::GrewTooLarge); }
inline FileReason ShrankReason(std::uint64_t from, std::uint64_t to) {
  FileReason reason = ReasonOf(FileReason::Kind::Shrank);
  reason.size = from;
  reason.to = to;
  return reason;
}

}  // namespace vlmax::io
