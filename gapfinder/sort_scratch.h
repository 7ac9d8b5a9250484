#pragma once

// Memory that the two sorts of a run take in turn: the first sort's copy of
// the z values, then the second sort's (distance, position) pairs. Memory
// that a process has not touched before costs it more than the copy that
// fills it (the system clears every page it hands out, and on a virtual
// machine it may have to fetch the page from the host first): 120 MB of
// fresh pairs took longer than sorting them. Sharing one block lets the
// pairs reuse the pages that the z values touched.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/record_sort.h"

namespace vof::gapfinder {

class SortScratch {
 public:
  // Room for `rows` pairs, and so for `rows` z values, its pages taken
  // from the system on `threads` threads at once when there are several:
  // the z values are copied on all threads, but their positions beside them
  // are numbered on one.
  explicit SortScratch(std::size_t rows, int threads = 1);

  // Room for as many as `capacity` rows of which no page is taken yet, for
  // a reading that writes the z values as it places the rows, before it
  // knows how many there will be: reserved address space, so a bound far
  // above the rows costs nothing (see reserve_pages). Throws std::bad_alloc
  // when the address space is not there.
  static SortScratch reserved(std::size_t capacity);

  // Takes the pages of the first `rows` z values on `threads` threads at
  // once (nothing with one). The rest of the room is taken as the sorts
  // reach it: taken during the reading, it would stand beside the
  // reading's own buffers and raise the run's peak memory.
  void fault_in_keys(std::size_t rows, int threads);

  // The rows the scratch serves from now on, once the reading knows them:
  // at most the capacity. The keys written so far stay where they are; the
  // positions beside them follow the first `rows` keys.
  void fit_to(std::size_t rows);

  std::size_t rows() const { return rows_; }
  std::size_t capacity() const { return capacity_; }
  // Uninitialised; what one use leaves there means nothing to the next.
  double* keys() { return as<double>(); }
  KeyIndex* pairs() { return as<KeyIndex>(); }
  // Room for `rows` positions beside the keys (a pair is a key and a position).
  std::uint32_t* key_positions() {
    static_assert(sizeof(KeyIndex) >= sizeof(double) + sizeof(std::uint32_t));
    return reinterpret_cast<std::uint32_t*>(bytes_.get() + rows_ * sizeof(double));
  }

 private:
  template <class T>
  T* as() {
    static_assert(sizeof(T) <= sizeof(KeyIndex));
    return reinterpret_cast<T*>(bytes_.get());
  }

  // Gives the block back as it was taken: reserved pages, or from new[].
  struct Free {
    std::size_t reserved_bytes = 0;
    void operator()(std::byte* bytes) const;
  };

  SortScratch(std::size_t capacity, std::unique_ptr<std::byte[], Free> bytes);

  std::size_t rows_;
  std::size_t capacity_;
  std::unique_ptr<std::byte[], Free> bytes_;
};

}  // namespace vof::gapfinder
