#pragma once

// The members of one bin, in the order the rows were met. The store grows in
// chunks, so it never moves what it holds and never needs room for twice its
// contents while it grows. The first chunk is small, so a small ensemble
// stays small; every later one fills a huge page of its own.

#include <cstddef>
#include <span>
#include <vector>

#include "common/huge_pages.h"
#include "common/uninitialised_memory.h"

namespace vof::bandprofile {

class ChunkPool;

// The values of a row that the statistics need once its bin is known.
struct Member {
  double u;
  double v;
  double w;
  double weight;
};

class MemberStore {
 public:
  static constexpr std::size_t first_chunk_members = 2048;  // 64 KiB
  static constexpr std::size_t chunk_members = huge_page_bytes / sizeof(Member);

  void add(const Member& member) {
    if (next_ == end_) start_chunk();
    *next_++ = member;
  }

  // Writable slots for the next members, at least one: the caller
  // writes them in order from the front and then counts them with filled().
  // A new large chunk comes from the pool when there is one.
  std::span<Member> free_slots(ChunkPool* pool = nullptr) {
    if (next_ == end_) start_chunk(pool);
    return {next_, end_};
  }

  // The first n slots of the last free_slots() now hold members.
  void filled(std::size_t n) { next_ += n; }

  std::size_t size() const {
    return chunks_.empty()
               ? 0
               : first_index(chunks_.size() - 1) + (next_ - chunk_data(chunks_.size() - 1));
  }

  // Member k, counted from the first one added.
  const Member& operator[](std::size_t k) const {
    const std::size_t c =
        k < first_chunk_members ? 0 : 1 + (k - first_chunk_members) / chunk_members;
    return chunk_data(c)[k - first_index(c)];
  }

  // The filled part of chunk c, for c from 0 to chunk_count() - 1: the
  // members in order, chunk after chunk.
  std::size_t chunk_count() const { return chunks_.size(); }
  std::span<const Member> chunk(std::size_t c) const {
    const Member* data = chunk_data(c);
    const std::size_t n = c + 1 == chunks_.size() ? next_ - data : capacity(c);
    return {data, n};
  }

 private:
  static std::size_t capacity(std::size_t c) {
    return c == 0 ? first_chunk_members : chunk_members;
  }
  static std::size_t first_index(std::size_t c) {
    return c == 0 ? 0 : first_chunk_members + (c - 1) * chunk_members;
  }
  const Member* chunk_data(std::size_t c) const {
    return static_cast<const Member*>(chunks_[c].get());
  }

  void start_chunk(ChunkPool* pool = nullptr);

  std::vector<UninitialisedBytes> chunks_;
  Member* next_ = nullptr;  // the next free slot of the last chunk
  Member* end_ = nullptr;   // the end of the last chunk
};

}  // namespace vof::bandprofile
