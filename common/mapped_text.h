#pragma once

// A regular file's text mapped into memory in place of being read: copying
// a large file out of the page cache costs a core more time than parsing a
// third of it, and the copy would run on one thread. The mapping is followed
// by zero bytes (at least `padding` of them), so that readers which load a
// word past the end of their text may do so at the file's end as well.
//
// Pages that the reader has passed are given back (release_before), so that
// the mapping holds only the text in use and the resident memory stays that
// of the blocks being parsed, not of the whole file.
//
// A file that is cut short while it is mapped would make the lost pages
// raise SIGBUS; while a MappedText exists that signal ends the program
// with a message naming the file and status 1, as a failed read would.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "common/input_file.h"

namespace vof {

class MappedText {
 public:
  // The file's text from its start, or nothing when it cannot be mapped
  // (not a regular file, empty, not at its start, refused by the system, or
  // more than a quarter of the process's address-space limit, when it has
  // one); the caller then reads it instead.
  static std::optional<MappedText> map(const InputFile& file, std::size_t padding);

  ~MappedText();
  MappedText(const MappedText&) = delete;
  MappedText& operator=(const MappedText&) = delete;
  MappedText(MappedText&& other) noexcept;
  MappedText& operator=(MappedText&& other) = delete;

  const char* begin() const { return begin_; }
  const char* end() const { return begin_ + size_; }
  std::size_t size() const { return size_; }

  // Gives back the whole pages before `p`; text there must not be used again
  // (but by count_before).
  void release_before(const char* p);

  // Maps the pages of [p, p + bytes) now, for text about to be parsed: the
  // threads that parse it then meet no page fault, each of which would
  // stop one of them. Where the system cannot, the faults come as before.
  void map_ahead(const char* p, std::size_t bytes);

  // How many bytes `c` the text holds before `p`. Pages already given back
  // are read again from the file, and given back again as the count passes
  // them, so that counting through a large file does not bring it all back.
  std::int64_t count_before(const char* p, char c);

 private:
  MappedText(char* begin, std::size_t size, std::size_t mapped_bytes, const std::string& path);

  char* begin_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_bytes_ = 0;  // the file's pages and the zero pages after them
  char* released_ = nullptr;      // pages before this are given back
};

}  // namespace vof
