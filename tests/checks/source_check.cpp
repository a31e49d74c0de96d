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
//
// The target listing is written by tests/checks/CMakeLists.txt: a line
// "target <name>", then "dir <folder>", "sources <list>" and "headers
// <list>" (the paths given to vlmax_headers), lists separated by ';'.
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
  } catch (const fs::filesystem_error& error) {
    // A folder that cannot be read would be files left unchecked: say which.
    std::cerr << "source_check: " << error.what() << "\n";
    return 2;
  }
  std::cerr << "usage: source_check files <source root> <build root>\n"
               "       source_check includes <source root> <build root> <target listing>\n";
  return 2;
}
