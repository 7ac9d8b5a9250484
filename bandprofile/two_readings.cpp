#include "bandprofile/two_readings.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <span>

#include "bandprofile/bin_locator.h"
#include "bandprofile/ensemble_bins.h"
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

ToolError changed(const std::string& path) {
  return ToolError(path +
                   ": the file changed while it was read; a large ensemble is read twice and "
                   "must stay as it is until the run ends");
}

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
  const BinLocator locator(bin_bounds(first.centres, first.reach));
  Slots<Sums> sums{};
  Slots<std::int64_t> counts{};
  first.end = read_numeric_table(
      file, ensemble_columns, threads,
      [&](std::span<const double> values) {
        const double* row = values.data();
        for (std::size_t r = row_count_of(values); r > 0; --r, row += ensemble_columns) {
          const int b = locator.index(row[4]);
          add_to_sums(sums[b], member_of(row));
          ++counts[b];
        }
      },
      block_bytes);
  check_unchanged(file, first.state);
  for (int b = 0; b < bin_total; ++b) {
    first.sums[b] = sums[b];
    first.counts[b] = counts[b];
  }
  return first;
}

std::vector<BinStatistics> fold_deviations(InputFile& file, const FoldedSums& first, int threads,
                                           std::size_t block_bytes) {
  rewind_for_reading_again(file);
  check_unchanged(file, first.state);
  const BinLocator locator(bin_bounds(first.centres, first.reach));
  Slots<BinStatistics> means{};
  for (int b = 0; b < bin_total; ++b) {
    means[b] = means_of(first.centres[b], first.counts[b], first.sums[b]);
  }
  Slots<Deviations> deviations{};
  // Folded again only to see that this reading meets the rows the first did.
  Slots<double> weights{};
  Slots<std::int64_t> counts{};
  const TableEnd end = read_numeric_table(
      file, ensemble_columns, threads,
      [&](std::span<const double> values) {
        const double* row = values.data();
        for (std::size_t r = row_count_of(values); r > 0; --r, row += ensemble_columns) {
          const int b = locator.index(row[4]);
          const Member m = member_of(row);
          add_deviation(deviations[b], m, means[b]);
          weights[b] = add_left(weights[b], m.weight);
          ++counts[b];
        }
      },
      block_bytes);
  check_unchanged(file, first.state);
  if (!same_end(end, first.end)) throw changed(file.path());
  for (int b = 0; b < bin_total; ++b) {
    if (counts[b] != first.counts[b] || !same_bits(weights[b], first.sums[b].weight)) {
      throw changed(file.path());
    }
  }
  std::vector<BinStatistics> statistics(means.begin(), means.begin() + bin_total);
  for (int b = 0; b < bin_total; ++b) set_rms(statistics[b], deviations[b], first.sums[b].weight);
  return statistics;
}

}  // namespace vof::bandprofile
