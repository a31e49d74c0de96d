// The key: the whole content of a key file, byte for byte, or a line typed
// on the terminal.
#pragma once

#include <optional>
#include <string>

#include "cipher/result.h"
#include "cipher/text.h"

namespace vlmax::cli {

// The key of the file at keyFile (the path exactly as given), or without
// one the key typed on the terminal; else the line that says why there is
// none, which never shows a typed key's characters.
Result<Text, std::string> ReadKey(const std::optional<std::string>& keyFile);

}  // namespace vlmax::cli
