#include "cli/options.h"

#include "text/escape.h"

namespace vlmax::cli {
namespace {

// Built by appending: GCC 12 warns wrongly (-Wrestrict, its bug 105329)
// about "'" + string when optimizing for a release.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(EscapeForMessage(text)).append("'");
  return quoted;
}

struct LongOption {
  std::string_view name;
  bool takesValue;
};

constexpr LongOption LongOptions[] = {
    {"help", false}, {"version", false}, {"key-file", true}, {"bytes", false}};

}  // namespace

Result<Options, std::string> ParseOptions(const std::vector<std::string_view>& args) {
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
      if (arg[1] != 'h') return Fail("invalid option -- " + Quoted(arg.substr(1, 1)));
      options.help = true;
      return options;
    }
    const std::string_view body = arg.substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const LongOption* option = nullptr;
    for (const LongOption& candidate : LongOptions) {
      if (candidate.name == name) option = &candidate;
    }
    if (option == nullptr)
      return Fail("unrecognized option " +
                  Quoted(equals == std::string_view::npos ? arg : arg.substr(0, 2 + equals)));
    const std::string shown = "'--" + std::string(name) + "'";
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) {
      if (!option->takesValue) return Fail("option " + shown + " doesn't allow an argument");
      value = body.substr(equals + 1);
    } else if (option->takesValue) {
      if (i + 1 == args.size()) return Fail("option " + shown + " requires an argument");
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
    if (name == "key-file") options.keyFile = std::string(*value);
  }
  if (operands.empty()) return Fail(std::string("missing command: encode or decode"));
  if (operands[0] == "encode") {
    options.command = Command::Encode;
  } else if (operands[0] == "decode") {
    options.command = Command::Decode;
  } else {
    return Fail("unknown command " + Quoted(operands[0]) + ": encode or decode");
  }
  if (operands.size() > 1) return Fail("extra operand " + Quoted(operands[1]));
  return options;
}

std::string HelpText() {
  return "Usage: vlmax-cli [options] encode|decode\n"
         "Encodes the message on standard input into a Velmira Max code text, or\n"
         "decodes a code text on standard input back into the message. Standard\n"
         "input and output are UTF-8 unless --bytes is given. Without --key-file\n"
         "the key is typed on the terminal.\n"
         "\n"
         "Options:\n"
         "  -h, --help         Show this help and exit.\n"
         "  --version          Show the version and exit.\n"
         "  --key-file <path>  Use the whole content of the file <path>, byte for byte,\n"
         "                     as the key.\n"
         "  --bytes            Read and write raw 8-bit Windows-1252 text instead of\n"
         "                     UTF-8.\n"
         "\n"
         "Exit status: 0 on success; 1 when the input is no code text, or one\n"
         "that cannot be decoded with the key; 2 for any other error.\n";
}

}  // namespace vlmax::cli
