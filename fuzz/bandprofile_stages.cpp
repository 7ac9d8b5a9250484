// A whole bandprofile run in process on a fuzzed ensemble and arguments:
// the fast path (block reader, bounds formed once, parallel statistics)
// against the plain one (one read at a time, bounds formed at every test,
// member-by-member statistics). The 13 lines must be the same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "bandprofile/arguments.h"
#include "bandprofile/bins.h"
#include "bandprofile/ensemble_bins.h"
#include "bandprofile/ensemble_reading.h"
#include "bandprofile/statistics.h"
#include "bandprofile/statistics_output.h"
#include "common/input_file.h"
#include "common/table_reader.h"
#include "fuzz_input.h"

namespace {

using namespace vof::bandprofile;
using vof::fuzz::check;

struct PlainRun {
  std::string text;
  std::int64_t binned = 0;
  std::int64_t rows = 0;
};

// Places each row by both forms as it arrives, so a placing difference stops the run at that row
// instead of surfacing later in the statistics. Only the plain form's answer decides the bin; the
// bounds serve the comparison alone.
PlainRun plain_run(const std::string& path, const Arguments& a) {
  const BinTable centres = bin_centres(a.distance_scale);
  const double reach = bin_reach(a.half_width);
  const BinBounds bounds = bin_bounds(centres, reach);
  BinAccumulators bins(bin_total);
  PlainRun run;
  vof::InputFile file(path);
  const vof::TableEnd end =
      vof::read_numeric_table_plain(file, ensemble_columns, [&](std::span<const double> v) {
        // Steps by whole rows: the first four values make the member, and the fifth is the
        // distance that chooses its bin.
        for (std::size_t r = 0; r + ensemble_columns <= v.size(); r += ensemble_columns) {
          const std::int8_t b = place_distance_plain(v[r + 4], centres, reach);
          check(b == place_distance(v[r + 4], bounds), "placing differs between the two forms");
          // Must come before the indexing below, since b is used there as a subscript.
          check(b == no_bin || (b >= 0 && b < bin_total), "placed outside the bins");
          if (b == no_bin) continue;
          bins[b].add(Member{v[r], v[r + 1], v[r + 2], v[r + 3]});
          ++run.binned;
        }
      });
  run.rows = end.rows;
  std::vector<BinStatistics> statistics;
  // Bins without members get an entry too, which keeps the number of entries at bin_total.
  for (int b = 0; b < bin_total; ++b)
    statistics.push_back(bin_statistics_plain(centres[b], bins[b]));
  run.text = format_statistics(statistics);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vof::fuzz::ByteTaker take(data, size);
  Arguments arguments;
  // The order of these takes fixes what a saved input means. Each double uses one byte or nine: a
  // first byte of 12 picks table entry 2, which is 1.0, while 20 or more reads eight further
  // bytes.
  arguments.half_width = take.interesting_double();
  arguments.distance_scale = take.interesting_double();
  // Gives 1 to 96, never zero: a byte of 200 gives 9.
  const std::size_t block_bytes = 1 + take.byte() % 96;
  // Takes whatever bytes are left, so it has to follow the other takes.
  const vof::fuzz::MemoryFile file(take.rest());

  // The reading stage with small blocks, so block edges fall inside rows.
  PlacedEnsemble placed{EnsembleBins(arguments.half_width, arguments.distance_scale), {}};
  {
    vof::InputFile input(file.path());
    placed.end = vof::read_numeric_table(
        input, ensemble_columns, 3, [&](std::span<const double> v) { placed.bins.add_rows(v); },
        block_bytes);
  }
  const std::vector<BinStatistics> statistics =
      all_bin_statistics(placed.bins.centres(), placed.bins.bins(), 3);
  const std::string fast_text = format_statistics(statistics);

  const PlainRun plain = plain_run(file.path(), arguments);
  // Compared from the earliest stage to the last, so the first message printed points to where the
  // two runs parted.
  check(placed.end.rows == plain.rows, "fast and plain readers count different rows");
  check(placed.bins.binned_total() == plain.binned, "binned totals differ");
  check(fast_text == plain.text, "statistics lines differ between fast and plain");
  std::int64_t lines = 0;
  // Two equal texts could still both lack a line, hence the separate count; each line break adds
  // one.
  for (char c : fast_text) lines += c == '\n';
  check(lines == bin_total, "not 13 statistics lines");
  return 0;
}
