#pragma once

// vof-fresh-pages: the floor of the run after other work. It does only what
// a run must do whatever it computes: it reads its input as the fast
// readers read it (the file mapped, each block's pages mapped ahead of the
// threads that look at every byte of it, the pages behind given back), and
// it takes a given number of fresh bytes as the programs take their large
// tables (address space reserved on a huge-page boundary, huge pages asked
// for, one write a huge page on every thread, then one write a page), and
// nothing else. The bytes are taken first and held through the reading, as
// a program takes its table once the first block is read: its peak is
// theirs and the reading's together. Run after the same other work as a program, what it pays
// beyond its own run alone is what the system charges for the fresh pages
// and the file's pages, which no program can avoid but by taking fewer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vof::bench {

struct FreshPagesRequest {
  std::string input;      // the file read first
  std::size_t bytes = 0;  // the fresh bytes taken after it
  int threads = 1;        // from VOF_THREADS, as the programs take it
};

// `vof-fresh-pages INPUT BYTES`; throws UsageError.
FreshPagesRequest parse_fresh_pages_arguments(std::span<const std::string_view> args, int threads);

// Reads `path` as the fast table readers do, in their blocks, every byte
// looked at on `threads` threads; the sum of its bytes (so that no look
// can be left out), and throws ToolError when it cannot be read.
std::uint64_t read_as_the_readers_do(const std::string& path, int threads);

// `bytes` of fresh memory taken as the programs take a large table, on
// `threads` threads, and held until it goes.
class FreshBytes {
 public:
  FreshBytes(std::size_t bytes, int threads);
  ~FreshBytes();
  FreshBytes(const FreshBytes&) = delete;
  FreshBytes& operator=(const FreshBytes&) = delete;

  // The pages written (each page of the block once).
  std::size_t pages() const { return pages_; }

 private:
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
  std::size_t pages_ = 0;
};

int run_fresh_pages(int argc, char** argv);

}  // namespace vof::bench
