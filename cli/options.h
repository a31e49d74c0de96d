// The command line of vlmax-cli, read the way GNU programs read theirs:
// long options with "--name VALUE" or "--name=VALUE", no abbreviations, "-h",
// "--" before operands, and the first thing that is wrong (its words are in
// cli/messages.h).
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

// The first thing that is wrong with a command line, and what the user gave
// there: the short option ("x" of "-x"), the long option as given ("--versio",
// "--help" of "--help=x"), the option that takes an argument or allows none
// ("--key-file"), the command or the extra operand.
struct OptionFault {
  enum class Kind {
    InvalidShort,
    Unrecognized,
    NoArgumentAllowed,
    ArgumentRequired,
    MissingCommand,
    UnknownCommand,
    ExtraOperand,
  };
  Kind kind;
  std::string given;
};

// The options of args (argv without the program's name), or the first
// thing wrong with them. --help and --version end the reading where they
// stand, as in GNU programs.
Result<Options, OptionFault> ParseOptions(const std::vector<std::string_view>& args);

}  // namespace vlmax::cli
