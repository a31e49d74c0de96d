/*
 * Words the refusal of a key file by kind or size, or of one that changed while it was read, with
 * one shared phrase for the limit.
 */
#include "io/key_file_reasons.h"

#include "io/key_file.h"

namespace vlmax::io {
namespace {

std::string Limit() {
  // The shift gives whole MiB, rounded down: 16777216 bytes read "16 MiB (16777216 bytes)".
  return std::to_string(KeyFileLimit >> 20) + " MiB (" + std::to_string(KeyFileLimit) + " bytes)";
}

}  // namespace

std::string NotAFileReason(NodeKind kind) {
  switch (kind) {
    case NodeKind::Directory:
      return "Is a directory";
    case NodeKind::NamedPipe:
      return "Is a named pipe (FIFO), not a regular file";
    case NodeKind::CharacterDevice:
      return "Is a character device, not a regular file";
    case NodeKind::BlockDevice:
      return "Is a block device, not a regular file";
    case NodeKind::Socket:
      return "Is a socket, not a regular file";
    // Leaves the switch for the general sentence, which also serves a value outside the
    // enumeration.
    case NodeKind::Other:
      break;
  }
  return "Is not a regular file";
}

std::string TooLargeReason(std::uint64_t size) {
  // Exact bytes keep a file one byte over distinguishable: 16777217 against 16777216.
  return "Is " + std::to_string(size) + " bytes, more than the " + Limit() + " a key file may hold";
}

std::string GrewTooLargeReason() { return "Grew past the " + Limit() + " a key file may hold while it was read"; }

std::string ShrankReason(std::uint64_t from, std::uint64_t to) {
  return "Shrank from " + std::to_string(from) + " to " + std::to_string(to) + " bytes while it was read";
}

}  // namespace vlmax::io
