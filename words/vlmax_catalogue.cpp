// vlmax-catalogue prints the catalogue of the program's texts
// (words/catalogue.h) for the translators and the build.
//
//   vlmax-catalogue pot [FILE]
//     the gettext template (po/vlmax.pot): for each entry its key as the
//     context (msgctxt), its English template as the msgid, and a comment
//     naming where it is shown and its numbered places; to FILE, or to
//     standard output.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "words/catalogue.h"
#include "words/catalogue_notes.h"

namespace {

using vlmax::CatalogueEntry;

// text as a C string of a PO file, without its quotes.
std::string Quoted(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A keyword and its string; a string of several lines as gettext writes
// it, an empty first line and then a line of the file for each.
void WriteString(std::ostream& out, std::string_view keyword, std::string_view text) {
  const bool lines = text.find('\n') != std::string_view::npos && text.find('\n') + 1 < text.size();
  if (!lines) {
    out << keyword << " \"" << Quoted(text) << "\"\n";
    return;
  }
  out << keyword << " \"\"\n";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    out << '"' << Quoted(text.substr(0, length)) << "\"\n";
    text.remove_prefix(length);
  }
}

// The numbered places of a template, in the order of their numbers: "{1}".
std::set<int> PlacesOf(std::string_view text) {
  std::set<int> places;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos || close == open + 1) continue;
    const std::string_view digits = text.substr(open + 1, close - open - 1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    places.insert(std::stoi(std::string(digits)));
  }
  return places;
}

void WritePot(std::ostream& out) {
  out << "# The texts of Velmira Max: its windows, its messages and vlmax-cli.\n"
         "# Printed by vlmax-catalogue from words/catalogue.cpp; change the texts there.\n"
         "#\n"
         "# Each message's context is its key. A text holds numbered places (\"{1}\",\n"
         "# \"{2}\", ...) that the program fills in: keep each of them, in whatever\n"
         "# order the sentence needs. Two blanks stay two blanks.\n"
         "#, fuzzy\n"
         "msgid \"\"\n"
         "msgstr \"\"\n"
         "\"Project-Id-Version: Velmira Max\\n\"\n"
         "\"Report-Msgid-Bugs-To: \\n\"\n"
         "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
         "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
         "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
         "\"Language: \\n\"\n"
         "\"MIME-Version: 1.0\\n\"\n"
         "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
         "\"Content-Transfer-Encoding: 8bit\\n\"\n";
  for (const CatalogueEntry& entry : vlmax::Catalogue()) {
    out << "\n#. " << vlmax::NoteOf(entry.key) << "\n";
    const std::set<int> places = PlacesOf(entry.english);
    if (!places.empty()) {
      out << "#. Places:";
      for (const int place : places) out << " {" << place << "}";
      out << "\n";
    }
    WriteString(out, "msgctxt", entry.key);
    WriteString(out, "msgid", entry.english);
    out << "msgstr \"\"\n";
  }
}

int Usage() {
  std::cerr << "usage: vlmax-catalogue pot [FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::string_view(argv[1]) != "pot") return Usage();
  // Every text has its note for the translators.
  for (const vlmax::CatalogueEntry& entry : vlmax::Catalogue()) {
    if (vlmax::NoteOf(entry.key).empty()) {
      std::cerr << "vlmax-catalogue: the text " << entry.key << " has no note in words/catalogue_notes.cpp\n";
      return 1;
    }
  }
  std::ostringstream text;
  WritePot(text);
  if (argc == 2) {
    std::cout << text.str();
    return std::cout.flush() ? 0 : 1;
  }
  std::ofstream file(argv[2], std::ios::binary);
  file << text.str();
  if (!file.flush()) {
    std::cerr << "vlmax-catalogue: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
