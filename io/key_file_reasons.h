// The words for files refused or cut short: what the key-file readers of
// both platforms say, and vlmax-cli of its standard input.
#pragma once

#include <cstdint>
#include <string>

namespace vlmax::io {

enum class NodeKind { Directory, NamedPipe, CharacterDevice, BlockDevice, Socket, Other };

std::string NotAFileReason(NodeKind kind);
std::string TooLargeReason(std::uint64_t size);
std::string GrewTooLargeReason();
std::string ShrankReason(std::uint64_t from, std::uint64_t to);

}  // namespace vlmax::io
