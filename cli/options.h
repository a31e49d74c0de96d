// The command line of vlmax-cli, read the way GNU programs read theirs:
// long options with "--name VALUE" or "--name=VALUE", no abbreviations, "-h",
// "--" before operands, and one message for the first thing that is wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/result.h"

namespace vlmax::cli {

enum class Command { Encode, Decode };

struct Options {
  bool help = false;
  bool version = false;
  Command command = Command::Encode;
  bool bytes = false;
  std::optional<std::string> keyFile;  // the path exactly as its bytes were given
};

// The options of args (argv without the program's name), or what is wrong
// with them in words for a message, on one line: "unrecognized option
// '--versio'", "option '--key-file' requires an argument", "extra operand
// 'x'". Whatever the user typed is shown escaped (text/escape.h). --help and
// --version end the reading where they stand, as in GNU programs.
Result<Options, std::string> ParseOptions(const std::vector<std::string_view>& args);

// What --help prints.
std::string HelpText();

}  // namespace vlmax::cli
