#include "bandprofile/two_readings.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <span>
#include <stdexcept>

#include "bandprofile/bin_locator.h"
#include "bandprofile/ensemble_bins.h"
#include "bandprofile/piece_reading.h"
#include "common/tool_error.h"

namespace vof::bandprofile {

namespace {

// One slot per bin and one more for the rows that fall in no bin, which are
// folded there and never looked at: every row takes the same steps, and no
// branch waits on the placing of rows that arrive at random.
template <typename T>
using Slots = std::array<T, bin_total + 1>;

Member member_of(const double* row) { return Member{row[0], row[1], row[2], row[3]}; }

std::size_t row_count_of(std::span<const double> values) {
  return values.size() / ensemble_columns;
}

// Folds whole rows in ensemble order, with their bins as found on the
// parsing threads, or, where none were, found here batch by batch in a loop
// of their own, as no step of it waits on another.
// Where the rows of one bin come in runs (as in an ensemble ordered by
// distance), each run is folded into a copy of its bin's sums held in
// registers, so each step waits only on the addition before it, not on a
// store and a load through memory; where the bins change from row to row
// (a shuffled ensemble), the rows are folded one by one, with no branch on
// the bins. Either way each bin's additions run in the rows' order.
// `fold(state, row, b)` folds one row; the answer says whether a row fell
// in a bin.
template <typename State, typename Fold>
bool fold_in_runs(std::span<const double> values, std::span<const std::int8_t> found,
                  const BinLocator& locator, Slots<State>& states, Fold fold) {
  constexpr std::size_t batch = 256;
  std::array<std::int8_t, batch> batch_bins;
  const double* row = values.data();
  const std::int8_t* next_found = found.data();
  bool placed = false;
  for (std::size_t left = row_count_of(values); left > 0;) {
    const std::size_t n = std::min(left, batch);
    const std::int8_t* bin = next_found;
    if (found.empty()) {
      for (std::size_t r = 0; r < n; ++r) {
        batch_bins[r] = static_cast<std::int8_t>(locator.index(row[r * ensemble_columns + 4]));
      }
      bin = batch_bins.data();
    }
    std::size_t changes = 0;
    for (std::size_t r = 0; r < n; ++r) {
      placed |= bin[r] != bin_total;
      changes += r > 0 && bin[r] != bin[r - 1];
    }
    if (changes * 8 > n) {
      for (std::size_t r = 0; r < n; ++r) fold(states[bin[r]], row + r * ensemble_columns, bin[r]);
    } else {
      for (std::size_t r = 0; r < n;) {
        const int b = bin[r];
        State state = states[b];
        do {
          fold(state, row + r * ensemble_columns, b);
          ++r;
        } while (r < n && bin[r] == b);
        states[b] = state;
      }
    }
    row += n * ensemble_columns;
    if (!found.empty()) next_found += n;
    left -= n;
  }
  return placed;
}

// What the first reading folds per bin.
struct FirstFold {
  Sums sums;
  std::int64_t count = 0;
};

// What the second reading folds per bin: the deviations, and again the
// count and the weights, only to see that it meets the rows the first did.
struct SecondFold {
  Deviations deviations;
  double weight = 0.0;
  std::int64_t count = 0;
};

ToolError changed(const std::string& path) { return changed_between_readings(path); }

void check_unchanged(const InputFile& file, const FileState& expected) {
  if (file_state(file) != expected) throw changed(file.path());
}

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_end(const TableEnd& a, const TableEnd& b) {
  return a.rows == b.rows && a.on_text == b.on_text && a.line == b.line && a.excerpt == b.excerpt;
}

}  // namespace

FileState file_state(const InputFile& file) {
  struct stat status {};
  if (::fstat(file.descriptor(), &status) != 0) {
    throw ToolError(describe_errno("cannot read", file.path(), errno));
  }
  return FileState{
      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
      static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
      static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

std::int64_t FoldedSums::binned_total() const {
  std::int64_t total = 0;
  for (const std::int64_t n : counts) total += n;
  return total;
}

FoldedSums fold_sums(InputFile& file, double half_width, double distance_scale, int threads,
                     std::size_t block_bytes) {
  FoldedSums first;
  first.state = file_state(file);
  first.centres = bin_centres(distance_scale);
  first.reach = bin_reach(half_width);
  first.threads = threads;
  first.block_bytes = block_bytes;
  const BinLocator locator(bin_bounds(first.centres, first.reach));
  Slots<FirstFold> folds{};
  first.end = read_noting_pieces(
      file, threads, block_bytes, locator,
      [&](std::span<const double> values, std::span<const std::int8_t> bins) {
        return fold_in_runs(values, bins, locator, folds, [](FirstFold& f, const double* row, int) {
          add_to_sums(f.sums, member_of(row));
          ++f.count;
        });
      },
      first.pieces);
  check_unchanged(file, first.state);
  for (int b = 0; b < bin_total; ++b) {
    first.sums[b] = folds[b].sums;
    first.counts[b] = folds[b].count;
  }
  return first;
}

std::vector<BinStatistics> fold_deviations(InputFile& file, const FoldedSums& first, int threads,
                                           std::size_t block_bytes) {
  if (threads != first.threads || block_bytes != first.block_bytes) {
    throw std::invalid_argument("the second reading takes the first one's threads and blocks");
  }
  rewind_for_reading_again(file);
  check_unchanged(file, first.state);
  const BinLocator locator(bin_bounds(first.centres, first.reach));
  Slots<BinStatistics> means{};
  for (int b = 0; b < bin_total; ++b) {
    means[b] = means_of(first.centres[b], first.counts[b], first.sums[b]);
  }
  Slots<SecondFold> folds{};
  const TableEnd end = read_needed_pieces(
      file, threads, block_bytes, locator,
      [&](std::span<const double> values, std::span<const std::int8_t> bins) {
        return fold_in_runs(values, bins, locator, folds,
                            [&](SecondFold& f, const double* row, int b) {
                              const Member m = member_of(row);
                              add_deviation(f.deviations, m, means[b]);
                              f.weight = add_left(f.weight, m.weight);
                              ++f.count;
                            });
      },
      first.pieces);
  check_unchanged(file, first.state);
  if (!same_end(end, first.end)) throw changed(file.path());
  for (int b = 0; b < bin_total; ++b) {
    if (folds[b].count != first.counts[b] || !same_bits(folds[b].weight, first.sums[b].weight)) {
      throw changed(file.path());
    }
  }
  std::vector<BinStatistics> statistics(means.begin(), means.begin() + bin_total);
  for (int b = 0; b < bin_total; ++b) {
    set_rms(statistics[b], folds[b].deviations, first.sums[b].weight);
  }
  return statistics;
}

}  // namespace vof::bandprofile
