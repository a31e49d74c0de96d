// The walls between the targets, as the sources write them, and the list of
// the project's own C++ files for the layout check.
//
//   source_check files <source root> <build root>
//     prints every C++ file of the project, from the source root, one a line
//     (build folders, node modules and Git's folder left out).
//   source_check includes <source root> <build root> <target listing>
//     fails, naming the file and line, on an include that climbs out of its
//     folder ("../"), and on an include without a folder ("x.h") that the
//     compiler would find beside the including file although it belongs to
//     another target: both pass over the include folders that keep the tiers
//     apart (vlmax_headers), so they would build where the tiers say they
//     must not.
//   source_check graph <architecture.md> <target listing>
//     fails, naming the arrow or the link, where the document's drawing of
//     the tiers (its mermaid flowchart: nodes "id[\"folder/ (target, ...)...\"]"
//     and arrows "a --> b") and the build's links differ: an arrow with no
//     link behind it, a link between two drawn targets with no arrow, a drawn
//     target that links a target of the project drawn nowhere. Targets this
//     build does not make (the Windows ones, the page's module) are left out.
//
// The target listing is written by tests/checks/CMakeLists.txt: a line
// "target <name>", then "dir <folder>", "sources <list>", "headers <list>"
// (the paths given to vlmax_headers) and "links <list>" (what it links),
// lists separated by ';'.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsCxxFile(const fs::path& path) {
  static const std::set<std::string> extensions = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".mm"};
  return extensions.contains(path.extension().string());
}

// A folder that holds no source of the project: the build folders (any
// "build*" at the top, and the one this check runs in), what npm fetched.
bool IsLeftOut(const fs::path& folder, const fs::path& root, const fs::path& build) {
  const std::string name = folder.filename().string();
  if (name == ".git" || name == "node_modules" || name == "_deps") return true;
  if (folder.parent_path() == root && name.starts_with("build")) return true;
  std::error_code error;
  return fs::equivalent(folder, build, error);
}

std::vector<std::string> ProjectFiles(const fs::path& root, const fs::path& build) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory()) {
      if (IsLeftOut(it->path(), root, build)) it.disable_recursion_pending();
    } else if (it->is_regular_file() && IsCxxFile(it->path())) {
      files.push_back(it->path().lexically_relative(root).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::string::size_type start = 0;
  while (start <= list.size()) {
    const auto end = std::min(list.find(';', start), list.size());
    if (end > start) items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Which targets each file of the source tree belongs to: the targets it is
// a source of; for a header that none lists, the target that shows it
// through vlmax_headers by the longest path (desktop/win32/test_message_boxes.h
// is vlmax_win32_test_support's although vlmax_desktop_win32 shows the folder
// desktop/win32/).
class Owners {
 public:
  bool Read(const fs::path& listing, const fs::path& root) {
    std::ifstream in(listing);
    if (!in) return false;
    std::string line, target, dir;
    while (std::getline(in, line)) {
      const auto space = line.find(' ');
      const std::string key = line.substr(0, space);
      const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
      if (key == "target") {
        target = value;
      } else if (key == "dir") {
        dir = value;
      } else if (key == "sources") {
        for (const auto& source : SplitList(value)) {
          fs::path path(source);
          if (path.is_relative()) path = fs::path(dir) / path;
          const auto relative = path.lexically_normal().lexically_relative(root);
          if (!relative.empty() && *relative.begin() != "..")
            sources_[relative.generic_string()].insert(target);
        }
      } else if (key == "headers") {
        for (const auto& shown : SplitList(value)) shown_.emplace_back(shown, target);
      }
    }
    return true;
  }

  std::set<std::string> Of(const std::string& file) const {
    if (const auto it = sources_.find(file); it != sources_.end()) return it->second;
    std::set<std::string> owners;
    std::string::size_type longest = 0;
    for (const auto& [shown, target] : shown_) {
      const bool covers = file == shown || (file.starts_with(shown) && file[shown.size()] == '/');
      if (!covers || shown.size() < longest) continue;
      if (shown.size() > longest) owners.clear();
      longest = shown.size();
      owners.insert(target);
    }
    return owners;
  }

 private:
  std::map<std::string, std::set<std::string>> sources_;
  std::vector<std::pair<std::string, std::string>> shown_;
};

std::string Names(const std::set<std::string>& targets) {
  std::string names;
  for (const auto& target : targets) names += (names.empty() ? "" : ", ") + target;
  return names;
}

// An include whose path stays inside the source tree, from its root.
std::optional<std::string> FromRoot(const fs::path& path, const fs::path& root) {
  const auto relative = path.lexically_normal().lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return relative.generic_string();
}

// The quote ('<' or '"') and the name of an #include line; nothing for any
// other line. Written out rather than with <regex>, whose code GCC 12 warns
// of wrongly (-Wmaybe-uninitialized) in an optimized sanitizer build.
std::optional<std::pair<char, std::string>> IncludeOf(std::string_view line) {
  const auto skipBlanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipBlanks();
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skipBlanks();
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(7);
  skipBlanks();
  if (line.empty() || (line.front() != '<' && line.front() != '"')) return std::nullopt;
  const char quote = line.front();
  line.remove_prefix(1);
  const std::size_t end = line.find_first_of("\">");
  if (end == std::string_view::npos) return std::nullopt;
  return std::pair{quote, std::string(line.substr(0, end))};
}

int CheckIncludes(const fs::path& root, const fs::path& build, const fs::path& listing) {
  Owners owners;
  if (!owners.Read(listing, root)) {
    std::cerr << "source_check: cannot read the target listing " << listing.string() << "\n";
    return 2;
  }
  int faults = 0;
  for (const auto& file : ProjectFiles(root, build)) {
    std::ifstream in(root / file);
    const fs::path folder = (root / file).parent_path();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const auto include = IncludeOf(line);
      if (!include) continue;
      const std::string quote(1, include->first), named = include->second;
      const std::string close = quote == "<" ? ">" : "\"";
      const std::string where = file + ":" + std::to_string(number) + ": #include " + quote + named + close;
      if (named == ".." || named.starts_with("../") || named.find("/../") != std::string::npos) {
        const auto target = FromRoot(folder / named, root);
        std::cout << where << " climbs out of its folder with \"../\": ";
        if (target && fs::exists(root / *target)) {
          std::cout << "write #include \"" << *target << "\"";
          if (const auto of = owners.Of(*target); !of.empty()) {
            std::cout << " and link " << Names(of) << " if that tier is below, or leave it out";
          }
          std::cout << "\n";
        } else {
          std::cout << "name the header by its folder from the source root\n";
        }
        ++faults;
        continue;
      }
      // Only a quoted name without a folder is looked for beside the file
      // before the include folders.
      if (quote != "\"" || named.find('/') != std::string::npos || !fs::exists(folder / named)) continue;
      const std::string reached = (fs::path(file).parent_path() / named).generic_string();
      const auto from = owners.Of(file), to = owners.Of(reached);
      if (from.empty() || to.empty()) continue;
      if (std::any_of(to.begin(), to.end(), [&](const std::string& t) { return from.contains(t); })) continue;
      std::cout << where << " reaches " << reached << " of " << Names(to) << " beside it, but " << file
                << " belongs to " << Names(from) << ": write #include \"" << reached << "\" and link "
                << Names(to) << " if that tier is below, or leave it out\n";
      ++faults;
    }
  }
  if (faults > 0) {
    std::cout << faults << " include" << (faults == 1 ? "" : "s")
              << " pass over the walls between the targets (docs/architecture.md)\n";
    return 1;
  }
  return 0;
}

// The links of every target of the listing, by name; a link to something
// other than a target of the listing (a system library, Qt) is kept too.
std::optional<std::map<std::string, std::set<std::string>>> ReadLinks(const fs::path& listing) {
  std::ifstream in(listing);
  if (!in) return std::nullopt;
  std::map<std::string, std::set<std::string>> links;
  std::string line, target;
  while (std::getline(in, line)) {
    if (line.starts_with("target ")) {
      target = line.substr(7);
      links[target];
    } else if (line.starts_with("links ")) {
      for (std::string link : SplitList(line.substr(6))) {
        // A link made from another folder than the target's carries that
        // folder's mark ("name::@(id)").
        if (const auto mark = link.find("::@"); mark != std::string::npos) link.erase(mark);
        if (!link.empty()) links[target].insert(link);
      }
    }
  }
  return links;
}

// The drawing of the tiers: each node's targets, and the arrows.
struct Drawing {
  std::map<std::string, std::vector<std::string>> targets;  // node id -> targets
  std::vector<std::pair<std::string, std::string>> arrows;
};

std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

std::optional<Drawing> ReadDrawing(const fs::path& document) {
  std::ifstream in(document);
  if (!in) return std::nullopt;
  Drawing drawing;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    const std::string text = Trimmed(line);
    if (!inside) {
      inside = text == "```mermaid";
      continue;
    }
    if (text == "```") break;
    if (const auto arrow = text.find(" --> "); arrow != std::string::npos) {
      drawing.arrows.emplace_back(Trimmed(text.substr(0, arrow)), Trimmed(text.substr(arrow + 5)));
      continue;
    }
    // id["folder/ (target, target)<br/>what it holds"]
    const auto open = text.find("[\"");
    if (open == std::string::npos) continue;
    const std::string label = text.substr(open + 2, text.find("<br/>") - open - 2);
    const auto from = label.find('('), to = label.find(')');
    if (from == std::string::npos || to == std::string::npos || to < from) continue;
    std::vector<std::string>& targets = drawing.targets[text.substr(0, open)];
    std::string names = label.substr(from + 1, to - from - 1);
    for (char& c : names) {
      if (c == ',') c = ';';
    }
    for (const auto& name : SplitList(names)) targets.push_back(Trimmed(name));
  }
  return drawing;
}

int CheckGraph(const fs::path& document, const fs::path& listing) {
  const auto links = ReadLinks(listing);
  const auto drawing = ReadDrawing(document);
  if (!links || !drawing || drawing->targets.empty()) {
    std::cerr << "source_check: cannot read " << (links ? document : listing).string()
              << (links ? " (or its mermaid drawing of the tiers)" : "") << "\n";
    return 2;
  }
  // The node of each target this build makes.
  std::map<std::string, std::string> nodeOf;
  for (const auto& [node, targets] : drawing->targets) {
    for (const auto& target : targets) {
      if (links->contains(target)) nodeOf[target] = node;
    }
  }
  const auto made = [&](const std::string& node) {
    const auto it = drawing->targets.find(node);
    return it != drawing->targets.end() &&
           std::any_of(it->second.begin(), it->second.end(),
                       [&](const std::string& t) { return nodeOf.contains(t); });
  };
  const auto label = [&](const std::string& node) {
    std::string names;
    for (const auto& target : drawing->targets.at(node)) names += (names.empty() ? "" : ", ") + target;
    return node + " (" + names + ")";
  };
  std::set<std::pair<std::string, std::string>> drawn;
  int faults = 0;
  for (const auto& [from, to] : drawing->arrows) {
    drawn.emplace(from, to);
    if (!drawing->targets.contains(from) || !drawing->targets.contains(to)) {
      std::cout << document.filename().string() << ": the arrow " << from << " --> " << to
                << " names a node the drawing does not have\n";
      ++faults;
      continue;
    }
    if (!made(from) || !made(to)) continue;
    bool linked = false;
    for (const auto& a : drawing->targets.at(from)) {
      if (!links->contains(a)) continue;
      for (const auto& b : drawing->targets.at(to)) linked = linked || links->at(a).contains(b);
    }
    if (!linked) {
      std::cout << document.filename().string() << ": the arrow " << label(from) << " --> " << label(to)
                << ", but none of the first links one of the second: take the arrow out\n";
      ++faults;
    }
  }
  for (const auto& [target, linked] : *links) {
    const auto from = nodeOf.find(target);
    if (from == nodeOf.end()) continue;
    for (const auto& link : linked) {
      if (const auto to = nodeOf.find(link); to != nodeOf.end()) {
        if (to->second == from->second || drawn.contains({from->second, to->second})) continue;
        std::cout << target << " links " << link << ", but " << document.filename().string()
                  << " draws no arrow " << from->second << " --> " << to->second << ": add it\n";
        ++faults;
      } else if (links->contains(link) && link != "vlmax_options") {
        std::cout << target << " links " << link << ", a target of the project that "
                  << document.filename().string()
                  << " draws nowhere: give it a node, or say it is left out\n";
        ++faults;
      }
    }
  }
  if (faults > 0) {
    std::cout << faults << " difference" << (faults == 1 ? "" : "s")
              << " between the drawing of the tiers and the build's links\n";
    return 1;
  }
  return 0;
}

}  // namespace

// A folder named on the command line, absolute and without a trailing
// separator, so that it compares equal to the paths found under it.
fs::path Folder(const std::string& arg) {
  fs::path folder = fs::absolute(arg).lexically_normal();
  return folder.has_filename() ? folder : folder.parent_path();
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "files") {
      for (const auto& file : ProjectFiles(Folder(args[1]), Folder(args[2]))) std::cout << file << "\n";
      return 0;
    }
    if (args.size() == 4 && args[0] == "includes")
      return CheckIncludes(Folder(args[1]), Folder(args[2]), args[3]);
    if (args.size() == 3 && args[0] == "graph") return CheckGraph(args[1], args[2]);
  } catch (const fs::filesystem_error& error) {
    // A folder that cannot be read would be files left unchecked: say which.
    std::cerr << "source_check: " << error.what() << "\n";
    return 2;
  }
  std::cerr << "usage: source_check files <source root> <build root>\n"
               "       source_check includes <source root> <build root> <target listing>\n"
               "       source_check graph <architecture.md> <target listing>\n";
  return 2;
}
