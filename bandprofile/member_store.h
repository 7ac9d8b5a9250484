#pragma once

// The members of one bin, in the order the rows were met. The store grows in
// fixed-size chunks, so it never moves what it holds and never needs room
// for twice its contents while it grows.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace vof::bandprofile {

// The values of a row that the statistics need once its bin is known.
struct Member {
  double u;
  double v;
  double w;
  double weight;
};

class MemberStore {
 public:
  static constexpr std::size_t chunk_members = std::size_t{1} << 14;  // 512 KiB

  void add(const Member& member) {
    if (filled_ == chunk_members || chunks_.empty()) start_chunk();
    chunks_.back()[filled_++] = member;
  }

  // Makes room for members up to index n - 1; the new ones are filled in
  // later through operator[], possibly by several threads at once, each
  // writing its own entries.
  void grow_to(std::size_t n) {
    while (size() < n) {
      if (filled_ == chunk_members || chunks_.empty()) start_chunk();
      filled_ += std::min(chunk_members - filled_, n - size());
    }
  }

  std::size_t size() const {
    return chunks_.empty() ? 0 : (chunks_.size() - 1) * chunk_members + filled_;
  }

  // Member k, counted from the first one added.
  const Member& operator[](std::size_t k) const {
    return chunks_[k / chunk_members][k % chunk_members];
  }
  Member& operator[](std::size_t k) { return chunks_[k / chunk_members][k % chunk_members]; }

  // The filled part of chunk c, for c from 0 to chunk_count() - 1: the
  // members in order, chunk after chunk.
  std::size_t chunk_count() const { return chunks_.size(); }
  std::span<const Member> chunk(std::size_t c) const {
    const std::size_t n = c + 1 == chunks_.size() ? filled_ : chunk_members;
    return {chunks_[c].get(), n};
  }

 private:
  void start_chunk() {
    chunks_.push_back(std::make_unique_for_overwrite<Member[]>(chunk_members));
    filled_ = 0;
  }

  std::vector<std::unique_ptr<Member[]>> chunks_;
  std::size_t filled_ = 0;
};

}  // namespace vof::bandprofile
