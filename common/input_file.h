#pragma once

// A file opened for reading by descriptor, closed on destruction. Opening
// failures throw ToolError with a message that names the file and the reason,
// so the caller can open its input before it creates any output.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vof {

class InputFile {
 public:
  explicit InputFile(const std::string& path);  // throws ToolError

  // Opens without waiting: a FIFO that no writer holds open opens at once
  // instead of blocking, so a caller that accepts only regular files can
  // refuse it (see kind()). Reads then block as usual.
  static InputFile open_without_waiting(const std::string& path);  // throws ToolError

  // Standard input under a descriptor of its own, `name` in messages.
  static InputFile standard_input(const std::string& name);  // throws ToolError
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;

  // Reads up to buffer.size() bytes; 0 at the end of the file. Throws
  // ToolError on a read error (EINTR is retried).
  std::size_t read_some(std::span<char> buffer);

  // From now on the file is read (read_some, read_to_end), never mapped, and
  // its text ends at the size it has now: a regular file cut short before
  // that ends the reading with a ToolError saying so, where a mapping would
  // lose pages and raise SIGBUS, which ends the process. For callers that
  // must never be ended by a file (a Python interpreter); text added later
  // is not read, as with a mapping.
  void read_as_now();
  bool may_be_mapped() const { return !reads_as_now_; }

  // The rest of the file, from where reading stands to its end.
  std::string read_to_end();

  // The file's size when it is a regular file, else -1 (a pipe, a device).
  std::int64_t regular_size() const;

  // What the file is, for messages: "a regular file", "a FIFO", ...
  std::string kind() const;

  const std::string& path() const { return path_; }

  // The open descriptor, for mapping the file (see MappedText).
  int descriptor() const { return fd_; }

 private:
  InputFile(const std::string& path, int extra_flags);
  InputFile() = default;

  std::string path_;
  int fd_ = -1;
  bool reads_as_now_ = false;
  std::int64_t left_ = -1;  // bytes still to read when reading as now, -1: no end known
};

}  // namespace vof
