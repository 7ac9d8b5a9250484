#include "bandprofile/ensemble_bins.h"

#include <array>
#include <vector>

#include "common/threads.h"

namespace vof::bandprofile {

namespace {

Member member_of(const double* row) { return Member{row[0], row[1], row[2], row[3]}; }

// Rows per piece of a parallel placement: enough to pay for the hand-over.
constexpr std::size_t min_piece_rows = 16384;

}  // namespace

EnsembleBins::EnsembleBins(double half_width, double distance_scale)
    : centres_(bin_centres(distance_scale)),
      bounds_(bin_bounds(centres_, bin_reach(half_width))),
      bins_(bin_total) {}

void EnsembleBins::add_rows(std::span<const double> values) {
  for (std::size_t r = 0; r + ensemble_columns <= values.size(); r += ensemble_columns) {
    const std::int8_t b = place_distance(values[r + 4], bounds_);
    if (b == no_bin) continue;
    bins_[b].add(member_of(&values[r]));
    ++binned_total_;
  }
}

void EnsembleBins::add_rows(std::span<const double> values, int threads) {
  const std::size_t rows = values.size() / ensemble_columns;
  const std::size_t pieces =
      std::max<std::size_t>(1, std::min<std::size_t>(4 * threads, rows / min_piece_rows));
  if (threads <= 1 || pieces == 1) return add_rows(values);

  // Pass 1: the bin of every row, and the members each piece gives each bin.
  using Counts = std::array<std::size_t, bin_total>;
  std::vector<std::int8_t> bin_of(rows);
  std::vector<Counts> counts(pieces, Counts{});
  parallel_chunks(rows, pieces, threads, [&](std::size_t begin, std::size_t end, std::size_t p) {
    for (std::size_t r = begin; r < end; ++r) {
      const std::int8_t b = place_distance(values[r * ensemble_columns + 4], bounds_);
      bin_of[r] = b;
      if (b != no_bin) ++counts[p][b];
    }
  });

  // Where each piece's members start in each bin: after those of the rows
  // before it, so every bin keeps ensemble order.
  std::vector<Counts> starts(pieces);
  for (int b = 0; b < bin_total; ++b) {
    std::size_t next = bins_[b].size();
    for (std::size_t p = 0; p < pieces; ++p) {
      starts[p][b] = next;
      next += counts[p][b];
    }
    binned_total_ += static_cast<std::int64_t>(next - bins_[b].size());
    bins_[b].grow_to(next);
  }

  // Pass 2: every member to its own slot; no two pieces share a slot.
  parallel_chunks(rows, pieces, threads, [&](std::size_t begin, std::size_t end, std::size_t p) {
    Counts next = starts[p];
    for (std::size_t r = begin; r < end; ++r) {
      const std::int8_t b = bin_of[r];
      if (b == no_bin) continue;
      bins_[b][next[b]++] = member_of(&values[r * ensemble_columns]);
    }
  });
}

}  // namespace vof::bandprofile
