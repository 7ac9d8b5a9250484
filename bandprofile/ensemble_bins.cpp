#include "bandprofile/ensemble_bins.h"

#include <array>

namespace vof::bandprofile {

namespace {

Member member_of(const double* row) { return Member{row[0], row[1], row[2], row[3]}; }

// Write cursors into the free slots of every bin's store, plus one more for the
// rows that fall in no bin: their member goes to a scratch slot that the
// next such row overwrites. Every row is written somewhere, so the only
// thing that depends on whether a row is kept is how far its cursor moves,
// and no branch waits on the placing of rows that arrive at random.
class BinWriters {
 public:
  static constexpr int dropped = bin_total;

  BinWriters(BinMembers& bins, ChunkPool* pool, std::int64_t& written)
      : bins_(bins), pool_(pool), written_(written) {
    for (int b = 0; b < bin_total; ++b) open(b);
    begin_[dropped] = next_[dropped] = &scratch_;
    end_[dropped] = nullptr;  // never reached: the cursor does not move
  }

  // Counts what was written into the stores, also when a store could not
  // grow: the members before that are kept.
  ~BinWriters() {
    for (int b = 0; b < bin_total; ++b) close(b);
  }
  BinWriters(const BinWriters&) = delete;
  BinWriters& operator=(const BinWriters&) = delete;

  // Writes the row's member for bin b, or to the scratch slot for b ==
  // dropped, as BinLocator::index gives it.
  void write(int b, const double* row) {
    *next_[b] = member_of(row);
    next_[b] += b != dropped;
    if (next_[b] == end_[b]) {
      close(b);
      open(b);
    }
  }

 private:
  void open(int b) {
    const std::span<Member> slots = bins_[b].free_slots(pool_);
    begin_[b] = next_[b] = slots.data();
    end_[b] = slots.data() + slots.size();
  }

  void close(int b) {
    const auto n = static_cast<std::size_t>(next_[b] - begin_[b]);
    bins_[b].filled(n);
    written_ += static_cast<std::int64_t>(n);
    begin_[b] = next_[b];
  }

  BinMembers& bins_;
  ChunkPool* pool_;
  std::array<Member*, bin_total + 1> begin_{};
  std::array<Member*, bin_total + 1> next_{};
  std::array<Member*, bin_total + 1> end_{};
  std::int64_t& written_;
  Member scratch_{};
};

}  // namespace

EnsembleBins::EnsembleBins(double half_width, double distance_scale)
    : centres_(bin_centres(distance_scale)),
      reach_(bin_reach(half_width)),
      bounds_(bin_bounds(centres_, reach_)),
      locator_(bounds_),
      bins_(bin_total) {}

void EnsembleBins::add_rows(std::span<const double> values) {
  const std::size_t rows = values.size() / ensemble_columns;
  const double* row = values.data();
  BinWriters writers(bins_, pool_.get(), binned_total_);
  for (std::size_t r = 0; r < rows; ++r, row += ensemble_columns) {
    writers.write(locator_.index(row[4]), row);
  }
}

void EnsembleBins::fault_chunks_ahead(bool on) {
  // Enough for every bin to start a chunk at about the same time, as bins
  // that fill at similar rates do.
  constexpr std::size_t most_ready = bin_total + 3;
  pool_.reset();
  if (on)
    pool_ = std::make_unique<ChunkPool>(MemberStore::chunk_members * sizeof(Member), most_ready);
}

void EnsembleBins::add_rows_plain(std::span<const double> values) {
  for (std::size_t r = 0; r + ensemble_columns <= values.size(); r += ensemble_columns) {
    const std::int8_t b = place_distance_plain(values[r + 4], centres_, reach_);
    if (b == no_bin) continue;
    bins_[b].add(member_of(&values[r]));
    ++binned_total_;
  }
}

}  // namespace vof::bandprofile
