#pragma once

// Whole files and directory listings, as the tests look at what a run left.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vof::test_support {

// The bytes of the file; throws when it is missing or cannot be read, so
// that a file that is gone is never taken for an empty one.
std::string read_file(const std::filesystem::path& path);

// The bytes of the file, or nothing when there is no file of that name.
std::optional<std::string> read_file_if_exists(const std::filesystem::path& path);

// Replaces the file with `bytes`; throws when they cannot be written.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The names directly in `directory`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& directory);

// The NUL-separated words of the file (as a test double writes the
// arguments it was given with printf '%s\0'); throws as read_file does.
std::vector<std::string> nul_separated_words(const std::filesystem::path& path);

// Every entry below `directory` (links not followed), relative to it.
std::set<std::string> list_tree(const std::filesystem::path& directory);

}  // namespace vof::test_support
