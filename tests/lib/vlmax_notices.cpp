// vlmax-notices prints one of the program's texts as Notices words it, in
// UTF-8 with line breaks as LF, so that tests of the real programs compare
// what they see with the program's own words instead of copies:
//   vlmax-notices EDITION NAME [VALUE...]
// EDITION is desktop or web. NAME and its values:
//   Title, NoKey, NothingToEncode, NothingToDecode, CodeOnClipboard,
//   PlainOnClipboard, NothingOnClipboard, CannotDecode, PasteIntoMainText,
//   ClipboardBusyResultInBox, ClipboardWithoutText, ExitQuestion;
//   Unmappable main|key CODE-POINT LINE COLUMN;
//   KeyFileTooLarge PLACE SIZE;  TextTooLong LENGTH LIMIT;
//   CodeTextTooLong LENGTH LIMIT.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "io/key_file_reasons.h"
#include "text/unicode.h"
#include "ui/notices.h"

namespace {

using vlmax::NoticeTexts;
using vlmax::UString;

std::size_t Number(const std::string& text) { return static_cast<std::size_t>(std::stoull(text)); }

int Usage() {
  std::fputs("usage: vlmax-notices desktop|web NAME [VALUE...]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string edition = argv[1];
  if (edition != "desktop" && edition != "web") return Usage();
  const NoticeTexts says(edition == "web" ? vlmax::Edition::Web : vlmax::Edition::Desktop);
  const std::vector<std::string> v(argv + 3, argv + argc);
  using Text = std::function<UString()>;
  const std::map<std::string, std::pair<std::size_t, Text>> texts = {
      {"Title", {0, [] { return NoticeTexts::Title(); }}},
      {"NoKey", {0, [&] { return says.NoKey(); }}},
      {"NothingToEncode", {0, [&] { return says.NothingToEncode(); }}},
      {"NothingToDecode", {0, [&] { return says.NothingToDecode(); }}},
      {"CodeOnClipboard", {0, [&] { return says.CodeOnClipboard(); }}},
      {"PlainOnClipboard", {0, [&] { return says.PlainOnClipboard(); }}},
      {"NothingOnClipboard", {0, [&] { return says.NothingOnClipboard(); }}},
      {"ClipboardWithoutText", {0, [&] { return says.ClipboardWithoutText(); }}},
      {"CannotDecode", {0, [&] { return says.CannotDecode(); }}},
      {"PasteIntoMainText", {0, [&] { return says.PasteIntoMainText(); }}},
      {"ClipboardBusyResultInBox", {0, [&] { return says.ClipboardBusyResultInBox(); }}},
      {"ExitQuestion", {0, [&] { return says.ExitQuestion(); }}},
      {"Unmappable",
       {4,
        [&] {
          const vlmax::BoxName box = v[0] == "key" ? vlmax::BoxName::Key : vlmax::BoxName::MainText;
          return says.Unmappable(box,
                                 {static_cast<char32_t>(Number(v[1])), false, Number(v[2]), Number(v[3])});
        }}},
      {"KeyFileTooLarge",
       {2,
        [&] {
          return says.KeyFileUnreadable(
              {{vlmax::Utf8ToUtf16(v[0])}, vlmax::io::TooLargeReason(Number(v[1]))});
        }}},
      {"TextTooLong", {2, [&] { return says.TextTooLong(Number(v[0]), Number(v[1])); }}},
      {"CodeTextTooLong", {2, [&] { return says.CodeTextTooLong(Number(v[0]), Number(v[1])); }}},
  };
  const auto found = texts.find(argv[2]);
  if (found == texts.end() || found->second.first != v.size()) return Usage();
  const std::string text = vlmax::Utf16ToUtf8(found->second.second());
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') shown.push_back(text[i]);
  }
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  return 0;
}
