#pragma once

// Output files whose every failure is reported: opening, each write, and the
// final flush and close (a full disk often shows only there).
//
// Two ways to put a file in place:
// - direct: created or emptied when opened, like fopen(path, "w"), then
//   written; a link is followed, so a link to /dev/full reports its error.
// - replace: written to a temporary file beside the destination and renamed
//   over it only by commit(), so a failed run leaves the old file untouched.
//   When the destination is a link, the temporary goes beside the link's
//   target and replaces the target; when the target is not a regular file
//   (a device), it is written directly.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vof {

class OutputFile {
 public:
  enum class Mode { direct, replace };

  OutputFile(const std::string& path, Mode mode);  // throws ToolError
  ~OutputFile();                                   // an uncommitted replace removes its temporary
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes all of `bytes` (through a large internal buffer); throws ToolError.
  void write(std::string_view bytes);

  // A hint, before the first write, that about `bytes` bytes will be
  // written: a replacement file gets its room at once. On a file system
  // that allocates late, renaming a file over another otherwise makes the
  // rename write the whole new file out first (tens of milliseconds for
  // tens of megabytes). The file holds only what is written.
  void expect_size(std::uint64_t bytes);

  // Room for up to `bytes` bytes of a replacement file, mapped into memory
  // before the first write, so that many threads can write their parts of
  // it at once; its pages are made ready here, which a caller can do while
  // it still waits for its input. Empty where the file cannot take it (a
  // direct file, no room could be reserved, no mapping): the caller then
  // writes as usual. The file holds the first `used` bytes of the room,
  // as set by use_mapped (0 by default), once finished.
  std::span<char> map_room(std::uint64_t bytes);
  void use_mapped(std::uint64_t used);

  // Flushes and closes without putting the file in place yet, so that a run
  // with several outputs can finish all of them before it renames any: a
  // failure then leaves every one of them as it was. Throws ToolError.
  void finish();

  // Finishes if that is not done yet, then (for replace) renames into place;
  // throws ToolError.
  void commit();

  const std::string& path() const { return path_; }

 private:
  void flush_buffer();

  std::string path_;         // the name the user sees
  std::string target_path_;  // where the bytes finally land
  std::string temporary_path_;
  int temporary_slot_ = -1;  // in the registry that signal clean-up reads
  std::string buffer_;
  std::uint64_t written_ = 0;   // bytes handed to the file
  std::uint64_t reserved_ = 0;  // bytes of room given by expect_size
  char* mapped_ = nullptr;      // the room of map_room, reserved_ bytes
  int fd_ = -1;
  bool finished_ = false;
  bool committed_ = false;
};

// Throws ToolError when `output_path` names the same file as `input_path`
// (the same device and inode, through a link or a second name): writing
// the output would destroy the input the run reads. Nothing is checked when
// either cannot be looked at; the opening reports that.
void refuse_writing_over_input(const std::string& input_path, const std::string& output_path);

}  // namespace vof
