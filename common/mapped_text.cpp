#include "common/mapped_text.h"

#include <errno.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/uninitialised_memory.h"

namespace vof {

namespace {

std::size_t round_up(std::size_t n, std::size_t page) { return (n + page - 1) / page * page; }

// What the SIGBUS handler needs, set up before any page can be lost: a
// signal handler may call write and _exit and read plain memory, no more.
// One process-wide record, as the signal's disposition is process-wide;
// the most recent mapping's file names the message.
struct LostPageNotice {
  std::mutex lock;  // taken by the mapping side only, never in the handler
  int mappings = 0;
  struct sigaction previous {};
  char message[512] = {};
  std::atomic<std::size_t> length{0};
  std::atomic<std::uintptr_t> first{0}, last{0};  // the span of all live mappings
  // Set by the first thread that meets a lost page; the threads that meet
  // one after it leave the message and the exit to that one.
  std::atomic_flag reported = ATOMIC_FLAG_INIT;
};

LostPageNotice& notice() {
  static LostPageNotice n;
  return n;
}

extern "C" void on_lost_page(int signal, siginfo_t* info, void*) {
  LostPageNotice& n = notice();
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (at >= n.first.load() && at < n.last.load()) {
    if (!n.reported.test_and_set()) {
      const ssize_t ignored = ::write(STDERR_FILENO, n.message, n.length.load());
      (void)ignored;
      ::_exit(1);
    }
    // Another thread is writing the message; its _exit ends this one too.
    for (;;) ::pause();
  }
  // Not a page of the text: the signal means what it always means.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void watch(const char* begin, std::size_t bytes, const std::string& path) {
  LostPageNotice& n = notice();
  const std::lock_guard hold(n.lock);
  const std::string text = std::string(program_invocation_short_name) + ": cannot read '" + path +
                           "': the file shrank while it was being read\n";
  const std::size_t length = std::min(text.size(), sizeof n.message);
  n.length.store(0);
  std::memcpy(n.message, text.data(), length);
  n.length.store(length);
  const auto first = reinterpret_cast<std::uintptr_t>(begin);
  const auto last = first + bytes;
  if (n.mappings == 0 || first < n.first.load()) n.first.store(first);
  if (n.mappings == 0 || last > n.last.load()) n.last.store(last);
  if (n.mappings++ == 0) {
    struct sigaction action {};
    action.sa_sigaction = on_lost_page;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &n.previous);
  }
}

void unwatch() {
  LostPageNotice& n = notice();
  const std::lock_guard hold(n.lock);
  if (--n.mappings == 0) {
    ::sigaction(SIGBUS, &n.previous, nullptr);
    n.first.store(0);
    n.last.store(0);
  }
}

// A mapping takes address space for the whole file at once, where a reading
// takes a few blocks: under a limit of the process's address space (some
// clusters set one for every job), a file of more than this share of it is
// read instead, leaving the rest to the tables the run builds from it.
constexpr std::size_t limit_share_divisor = 4;

bool fits_address_space_limit(std::size_t mapped_bytes) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return mapped_bytes <= limit.rlim_cur / limit_share_divisor;
}

}  // namespace

std::optional<MappedText> MappedText::map(const InputFile& file, std::size_t padding) {
  const std::int64_t size = file.regular_size();
  // Files that say they are empty may still have text (those of /proc);
  // a file read in part goes on being read.
  if (!file.may_be_mapped() || size <= 0 || ::lseek(file.descriptor(), 0, SEEK_CUR) != 0) {
    return std::nullopt;
  }
  const std::size_t page = page_bytes();
  const auto file_bytes = static_cast<std::size_t>(size);
  const std::size_t mapped_bytes = round_up(file_bytes, page) + round_up(padding, page);
  if (!fits_address_space_limit(mapped_bytes)) return std::nullopt;
  // Zero pages first, then the file's pages over the start of them: the
  // bytes after the file's end read as zero up to the end of the padding.
  void* room =
      ::mmap(nullptr, mapped_bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return std::nullopt;
  void* text = ::mmap(room, file_bytes, PROT_READ, MAP_PRIVATE | MAP_FIXED, file.descriptor(), 0);
  if (text == MAP_FAILED) {
    ::munmap(room, mapped_bytes);
    return std::nullopt;
  }
  ::madvise(text, file_bytes, MADV_SEQUENTIAL);
  return MappedText(static_cast<char*>(text), file_bytes, mapped_bytes, file.path());
}

MappedText::MappedText(char* begin, std::size_t size, std::size_t mapped_bytes,
                       const std::string& path)
    : begin_(begin), size_(size), mapped_bytes_(mapped_bytes), released_(begin) {
  watch(begin_, mapped_bytes_, path);
}

MappedText::MappedText(MappedText&& other) noexcept
    : begin_(std::exchange(other.begin_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)),
      released_(std::exchange(other.released_, nullptr)) {}

MappedText::~MappedText() {
  if (begin_ == nullptr) return;
  ::munmap(begin_, mapped_bytes_);
  unwatch();
}

std::int64_t MappedText::count_before(const char* p, char c) {
  constexpr std::size_t stretch = std::size_t{16} << 20;
  const char* const stop = std::clamp<const char*>(p, begin_, end());
  std::int64_t count = 0;
  for (const char* at = begin_; at < stop;) {
    const char* next = at + std::min(stretch, static_cast<std::size_t>(stop - at));
    count += std::count(at, next, c);
    // Only what lay given back already is given back again.
    if (next <= released_)
      ::madvise(const_cast<char*>(at),
                static_cast<std::size_t>(next - at) / page_bytes() * page_bytes(), MADV_DONTNEED);
    at = next;
  }
  return count;
}

void MappedText::map_ahead(const char* p, std::size_t bytes) {
#ifdef MADV_POPULATE_READ
  const auto offset = static_cast<std::size_t>(std::clamp<const char*>(p, begin_, end()) - begin_);
  const std::size_t first = offset / page_bytes() * page_bytes();
  const std::size_t last = std::min(size_, offset + bytes);
  // A refusal (an older system, a file cut short) leaves the faults to the
  // parse, where a lost page is reported.
  if (first < last) ::madvise(begin_ + first, last - first, MADV_POPULATE_READ);
#else
  (void)p;
  (void)bytes;
#endif
}

void MappedText::release_before(const char* p) {
  // The page cache may hold the file in folios of up to 2 MiB, and a later
  // fault on a page of a folio may map its other pages again, those given
  // back too: given back page by page, a 1.5 GB file read on one thread
  // kept 250 MB of it mapped. So only whole 2 MiB steps of the file go.
  constexpr std::size_t folio_bytes = std::size_t{2} << 20;
  const std::size_t step = std::max(page_bytes(), folio_bytes);
  const char* const first = begin_;
  const auto offset = static_cast<std::size_t>(std::clamp(p, first, first + size_) - first);
  char* upto = begin_ + offset / step * step;
  if (upto <= released_) return;
  // The pages stay in the page cache; only this mapping lets go of them.
  ::madvise(released_, static_cast<std::size_t>(upto - released_), MADV_DONTNEED);
  released_ = upto;
}

}  // namespace vof
