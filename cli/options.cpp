/*
 * Reads the arguments once from left to right, applying options as they come and setting operands
 * aside until the end. The first fault stops the reading, and so does a request for help or the
 * version, so what follows is not checked: "--help --nope" gives help, while "--nope --help" is a
 * fault. Until "--", options and operands may be mixed.
 */
#include "cli/options.h"

namespace vlmax::cli {
namespace {

Failed<OptionFault> Fault(OptionFault::Kind kind, std::string_view given = {}) {
  return Fail(OptionFault{kind, std::string(given)});
}

struct LongOption {
  std::string_view name;
  bool takesValue;
};

constexpr LongOption LongOptions[] = {
    {"help", false}, {"version", false}, {"key-file", true}, {"bytes", false}};

}  // namespace

Result<Options, OptionFault> ParseOptions(const std::vector<std::string_view>& args) {
  Options options;
  std::vector<std::string_view> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // What Windows' own tools take for help; no command is named so.
    if (!optionsEnded && arg == "/?") {
      options.help = true;
      return options;
    }
    // A lone "-" and an empty argument are too short to be options, so they count as operands.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] != '-') {
      // A short option; -h is the only one, and it ends the reading.
      if (arg[1] != 'h') return Fault(OptionFault::Kind::InvalidShort, arg.substr(1, 1));
      options.help = true;
      return options;
    }
    const std::string_view body = arg.substr(2);
    const std::size_t equals = body.find('=');
    // Without '=' equals is npos and the name is the whole body. Only the first '=' splits:
    // "--key-file=a=b" has the value "a=b".
    const std::string_view name = body.substr(0, equals);
    const LongOption* option = nullptr;
    for (const LongOption& candidate : LongOptions) {
      // Names must match in full; a shortened "--vers" is not recognized.
      if (candidate.name == name) option = &candidate;
    }
    if (option == nullptr)
      return Fault(OptionFault::Kind::Unrecognized,
                   equals == std::string_view::npos ? arg : arg.substr(0, 2 + equals));
    const std::string_view shown = arg.substr(0, 2 + name.size());
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) {
      if (!option->takesValue) return Fault(OptionFault::Kind::NoArgumentAllowed, shown);
      value = body.substr(equals + 1);
    } else if (option->takesValue) {
      if (i + 1 == args.size()) return Fault(OptionFault::Kind::ArgumentRequired, shown);
      // Takes the next argument whatever it looks like, even "--", and steps past it so that the
      // loop does not read it again.
      value = args[++i];
    }
    if (name == "help") {
      options.help = true;
      return options;
    }
    if (name == "version") {
      options.version = true;
      return options;
    }
    if (name == "bytes") options.bytes = true;
    // The value is present, since key-file takes one; when the option is repeated, the last file
    // wins.
    if (name == "key-file") options.keyFile = std::string(*value);
  }
  if (operands.empty()) return Fault(OptionFault::Kind::MissingCommand);
  if (operands[0] == "encode") {
    options.command = Command::Encode;
  } else if (operands[0] == "decode") {
    options.command = Command::Decode;
  } else {
    return Fault(OptionFault::Kind::UnknownCommand, operands[0]);
  }
  // Comes after the command check, so "foo bar" is reported for "foo", not for "bar".
  if (operands.size() > 1) return Fault(OptionFault::Kind::ExtraOperand, operands[1]);
  return options;
}

}  // namespace vlmax::cli
