#include "keyorder/record_order.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/equal_keys_order.h"
#include "common/parallel_record_sort.h"
#include "common/record_sort.h"
#include "common/threads.h"

namespace vof::keyorder {

namespace {

// A function object, so the sort's scans inline the key read.
struct KeyOfRecord {
  double operator()(const KeyedLine& r) const { return r.key; }
};

// Sub-ranges per thread that the splitting aims at: enough that a thread
// that drew small ones can take another while the large ones finish.
constexpr std::int64_t pieces_per_thread = 8;
// Sub-ranges shorter than this are sorted whole by the thread that meets them.
constexpr std::int64_t smallest_piece = 4096;
// A first pass over at least this many records is split over the threads.
constexpr std::int64_t parallel_first_pass = std::int64_t{1} << 18;

struct Piece {
  KeyedLine* first;
  std::int64_t n;
};

// The sub-ranges still to be sorted, shared by the threads. A thread splits
// the piece it holds, hands the smaller side to the others and goes on with
// the larger one, so no thread is left with a large piece while others
// wait: the order in which disjoint sub-ranges are sorted never changes
// where a record ends.
class SortPieces {
 public:
  SortPieces(std::int64_t records, std::int64_t piece_size)
      : unsorted_(records), piece_size_(piece_size) {}

  void add(Piece piece) {
    {
      const std::lock_guard hold(lock_);
      waiting_.push_back(piece);
    }
    changed_.notify_one();
  }

  // Takes pieces and sorts them until every record is in place.
  void work() {
    for (;;) {
      Piece piece{};
      {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [&] { return unsorted_ == 0 || !waiting_.empty(); });
        if (waiting_.empty()) return;
        piece = waiting_.back();
        waiting_.pop_back();
      }
      const std::int64_t placed = sort_piece(piece);
      bool all_done = false;
      {
        const std::lock_guard hold(lock_);
        unsorted_ -= placed;
        all_done = unsorted_ == 0;
      }
      if (all_done) changed_.notify_all();
    }
  }

 private:
  // Sorts the piece, handing on the smaller side of each split of a large
  // one; returns the number of records it put in their final place.
  std::int64_t sort_piece(Piece piece) {
    std::int64_t placed = 0;
    while (piece.n >= piece_size_ && !all_keys_equal(piece.first, piece.n, KeyOfRecord{})) {
      const Partition p = partition_records(piece.first, piece.n, KeyOfRecord{});
      const Piece low{piece.first, p.right + 1};
      const Piece high{piece.first + p.left, piece.n - p.left};
      placed += p.left - p.right - 1;  // a record between the sides stays put
      const bool low_smaller = low.n < high.n;
      const Piece smaller = low_smaller ? low : high;
      piece = low_smaller ? high : low;
      if (smaller.n >= piece_size_) {
        add(smaller);
      } else {
        record_quick_sort(smaller.first, smaller.n, KeyOfRecord{});
        placed += smaller.n;
      }
    }
    record_quick_sort(piece.first, piece.n, KeyOfRecord{});
    return placed + piece.n;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Piece> waiting_;
  std::int64_t unsorted_;  // records not yet in their final place
  const std::int64_t piece_size_;
};

}  // namespace

void sort_records(std::span<KeyedLine> records, int threads) {
  const auto n = static_cast<std::int64_t>(records.size());
  if (threads <= 1 || n < 2 * smallest_piece) {
    record_quick_sort(records.data(), n, KeyOfRecord{});
    return;
  }
  SortPieces pieces(n, std::max(smallest_piece, n / (threads * pieces_per_thread)));
  if (n >= parallel_first_pass && !all_keys_equal(records.data(), n, KeyOfRecord{})) {
    const Partition p = partition_records_parallel(records.data(), n, KeyOfRecord{}, threads);
    pieces.add({records.data(), p.right + 1});
    pieces.add({records.data() + p.left, n - p.left});
    // A record between the two sides is already in place.
    if (p.left - p.right == 2) pieces.add({records.data() + p.right + 1, 1});
  } else {
    pieces.add({records.data(), n});
  }
  const auto jobs = static_cast<std::size_t>(threads);
  parallel_chunks(jobs, jobs, threads,
                  [&](std::size_t, std::size_t, std::size_t) { pieces.work(); });
}

}  // namespace vof::keyorder
