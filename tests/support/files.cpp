/*
 * Reads and writes whole files as raw bytes and lists directories, turning stream failures into
 * exceptions. The optional read and the word splitter both go through read_file, so they fail as
 * it does.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vof::test_support {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reaching the end of the file sets eof but not bad, so only a real read error throws here.
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

std::optional<std::string> read_file_if_exists(const fs::path& path) {
  std::error_code error;
  // The status of the link itself is asked for, so a dangling link counts as present and read_file
  // then throws.
  if (!fs::exists(fs::symlink_status(path, error))) return std::nullopt;
  return read_file(path);
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::string> list_tree(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    names.insert(fs::relative(entry.path(), directory).string());
  }
  return names;
}

std::vector<std::string> nul_separated_words(const std::filesystem::path& path) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : read_file(path)) {
    // A word ends only at its NUL, so "a\0\0" gives "a" and an empty word.
    if (c == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

}  // namespace vof::test_support
