#include "python/stage_calls.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "bandprofile/ensemble_bins.h"
#include "bandprofile/statistics.h"
#include "common/chunked_writer.h"
#include "common/huge_pages.h"
#include "common/input_file.h"
#include "common/messages.h"
#include "common/number_format.h"
#include "common/number_scanner.h"
#include "common/output_file.h"
#include "common/stage_timer.h"
#include "common/table_reader.h"
#include "common/table_reader_end.h"
#include "common/threads.h"
#include "common/tool_error.h"
#include "gapfinder/band_building.h"
#include "gapfinder/cutoffs.h"
#include "gapfinder/distance_file.h"
#include "gapfinder/first_sort.h"
#include "gapfinder/interface_rows.h"
#include "gapfinder/nearest.h"
#include "gapfinder/second_sort.h"
#include "gapfinder/sort_scratch.h"
#include "gapfinder/vector_table.h"

namespace vof::python_module {

void FreeValues::operator()(double* p) const { std::free(p); }

namespace {

// Rows are addressed by 32-bit positions in the sort pairs and the band
// index, as in the program.
constexpr std::size_t max_gapfinder_rows = std::numeric_limits<std::uint32_t>::max() - 1;

// Rows per chunk of the copying passes: enough work to outweigh a hand-over.
constexpr std::size_t rows_per_chunk = 1 << 16;

std::size_t chunks_for(std::size_t rows) { return rows / rows_per_chunk + 1; }

Values allocate_values(std::size_t count) {
  // malloc(0) may give a null pointer, which an array cannot own.
  void* p = std::malloc(std::max<std::size_t>(count, 1) * sizeof(double));
  if (p == nullptr) throw std::bad_alloc();
  advise_huge_pages(p, count * sizeof(double));
  return Values(static_cast<double*>(p));
}

// Where a row of the stage table keeps its position in the caller's table.
// The distance stage hands every distance to the second sort's pairs and
// leaves the table's distance column as it is, and no other stage reads
// that column: so it carries the position through both sorts, with no pass
// of its own to save it, and every other column stays the caller's value.
double& position_slot(gapfinder::VectorRow& row) { return row.distance; }
std::size_t position_of(const gapfinder::VectorRow& row) {
  return static_cast<std::size_t>(row.distance);
}

// Rows copied at a time within a chunk, then folded for the cut-offs while
// they are still in cache.
constexpr std::size_t rows_per_block = 1 << 10;

// A chunk that holds more rows of phase 0 than one in this many gives the
// x cut-off the whole stage table instead of a table of those rows alone.
constexpr std::size_t candidate_ratio = 16;

// The stage table, and what the copy learns while the rows are at hand: for
// the cut-offs the range of y and the rows that can be x cut-off samples,
// for the first sort whether z ascends (the z values themselves go to the
// sort's scratch).
struct StageTable {
  gapfinder::VectorRows rows;
  gapfinder::YRange y_range{};
  bool z_ascends = true;
  // Every candidate in table order, unless there are too many to keep
  // (then the x cut-off is taken from `rows`).
  std::optional<std::vector<gapfinder::CutoffCandidate>> candidates;
  NanMasks nan_masks;
  gapfinder::InterfaceRows interface_rows;
};

// What one chunk of the copy finds besides its rows.
struct ChunkFindings {
  gapfinder::CutoffFold cutoff;
  bool z_ascends = true;  // from the row before the chunk on
  NanMasks nan_masks;
};

// The columns of `values` that hold a NaN, as bits.
template <std::size_t columns>
std::uint64_t nan_mask(const double* values) {
  std::uint64_t mask = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    mask |= static_cast<std::uint64_t>(values[c] != values[c]) << c;
  }
  return mask;
}

// One chunk of the copy: its rows, each with its position (above), their z
// values in `keys`, and its findings.
void copy_chunk(const TableView& table, std::size_t begin, std::size_t end,
                std::span<gapfinder::VectorRow> rows, double* keys, ChunkFindings& found) {
  const std::size_t most = (end - begin) / candidate_ratio;
  double previous_z = begin > 0 ? table.at(begin - 1, 2) : 0.0;
  bool z_ascends = true;
  for (std::size_t block = begin; block < end; block += rows_per_block) {
    const std::size_t stop = std::min(end, block + rows_per_block);
    for (std::size_t r = block; r < stop; ++r) {
      gapfinder::VectorRow row;
      double* values = &row.x;
      for (std::size_t c = 0; c < gapfinder::input_columns; ++c) values[c] = table.at(r, c);
      if (const std::uint64_t nan = nan_mask<gapfinder::input_columns>(values); nan != 0) {
        ++found.nan_masks[nan];
      }
      position_slot(row) = static_cast<double>(r);
      rows[r] = row;
      keys[r] = row.z;
      if (r > 0) z_ascends &= previous_z <= row.z;  // false for a NaN
      previous_z = row.z;
    }
    gapfinder::fold_cutoff_rows(found.cutoff, rows.subspan(block, stop - block), most);
  }
  found.z_ascends = z_ascends;
}

// The candidates of all chunks in one table, in chunk order.
std::vector<gapfinder::CutoffCandidate> joined_candidates(const std::vector<ChunkFindings>& chunks,
                                                          int threads) {
  std::vector<std::size_t> before(chunks.size() + 1, 0);
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    before[c + 1] = before[c] + chunks[c].cutoff.candidates.size();
  }
  std::vector<gapfinder::CutoffCandidate> joined(before.back());
  parallel_chunks(
      chunks.size(), chunks.size(), threads, [&](std::size_t c, std::size_t, std::size_t) {
        std::copy(chunks[c].cutoff.candidates.begin(), chunks[c].cutoff.candidates.end(),
                  joined.begin() + static_cast<std::ptrdiff_t>(before[c]));
      });
  return joined;
}

// The caller's rows as the stage table; their z values go to `scratch`.
StageTable stage_table_of(const TableView& table, gapfinder::SortScratch& scratch, int threads) {
  StageTable stage;
  gapfinder::reserve_rows(stage.rows, table.rows);
  stage.rows.resize(table.rows);
  std::vector<ChunkFindings> found(chunks_for(table.rows));
  parallel_chunks(table.rows, found.size(), threads,
                  [&](std::size_t begin, std::size_t end, std::size_t c) {
                    copy_chunk(table, begin, end, stage.rows, scratch.keys(), found[c]);
                  });
  std::vector<gapfinder::YRangeFold> folds;
  for (const ChunkFindings& f : found) {
    folds.push_back(f.cutoff.y_range);
    stage.z_ascends &= f.z_ascends;
    for (const auto& [mask, rows] : f.nan_masks) stage.nan_masks[mask] += rows;
    gapfinder::join_interface_rows(stage.interface_rows, f.cutoff.interface_rows);
  }
  stage.y_range = gapfinder::join_y_range_folds(folds);
  if (std::none_of(found.begin(), found.end(),
                   [](const ChunkFindings& f) { return f.cutoff.too_many; })) {
    stage.candidates = joined_candidates(found, threads);
  }
  return stage;
}

// Where the distance stage puts each row's distance besides the second
// sort's pairs: at the row's position in the caller's table, while the row
// is at hand. Rows go to disjoint places, so the threads need no care.
struct CallerOrder {
  std::span<const gapfinder::VectorRow> rows;
  double* distance;

  static void store(void* context, std::size_t j, double d) {
    const auto& self = *static_cast<const CallerOrder*>(context);
    self.distance[position_of(self.rows[j])] = d;
  }
};

// Rows per chunk of the gathering of the near rows: each row is a miss in
// the stage table, so the chunks are small enough for every thread to have
// some.
constexpr std::size_t near_rows_per_chunk = 1 << 12;

// The rows of the distance file, in its order: u v w weight and distance.
// `near` holds the pairs of the near rows alone (NearOrder keeps no other).
Values near_rows(std::span<const gapfinder::VectorRow> rows, std::span<const KeyIndex> near,
                 int threads) {
  Values values = allocate_values(near.size() * 5);
  parallel_chunks(near.size(), near.size() / near_rows_per_chunk + 1, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t i = begin; i < end; ++i) {
                      const KeyIndex pair = near[i];  // packed: read by value
                      const gapfinder::VectorRow& row = rows[pair.index];
                      double* out = &values[i * 5];
                      out[0] = row.u;
                      out[1] = row.v;
                      out[2] = row.w;
                      out[3] = row.weight;
                      out[4] = pair.key;
                    }
                  });
  return values;
}

}  // namespace

GapfinderResult run_gapfinder(const TableView& table, double z_spacing, double max_distance,
                              int threads) {
  if (table.columns != static_cast<std::size_t>(gapfinder::input_columns)) {
    throw std::invalid_argument("table: expected 9 columns (x y z u v w weight phase area), got " +
                                std::to_string(table.columns));
  }
  if (table.rows > max_gapfinder_rows) {
    throw std::invalid_argument("table: more than " + std::to_string(max_gapfinder_rows) + " rows");
  }
  StageTimer timer;
  // The two sorts share their memory, as in the program; the copy fills it
  // with the z values for the first.
  auto scratch = std::make_optional<gapfinder::SortScratch>(table.rows, threads);
  StageTable stage = stage_table_of(table, *scratch, threads);
  timer.finish("copy");
  const std::span<gapfinder::VectorRow> rows = stage.rows;

  // The x cut-off from the candidates alone when they were kept: the same
  // samples in the same order as from the whole table.
  GapfinderResult result;
  result.row_count = static_cast<std::int64_t>(rows.size());
  result.nan_masks = std::move(stage.nan_masks);
  result.y_cutoff = gapfinder::y_cutoff_of(stage.y_range);
  result.x_cutoff = stage.candidates
                        ? gapfinder::x_cutoff_of_candidates(*stage.candidates, result.y_cutoff)
                        : gapfinder::find_x_cutoff(stage.rows, result.y_cutoff, threads);
  stage.candidates.reset();
  timer.finish("cutoffs");

  // The interface vectors are picked out as the rows move, when they move.
  std::optional<std::vector<std::uint32_t>> vectors = gapfinder::sort_by_z_finding_vectors(
      rows, stage.z_ascends, threads, *scratch, result.x_cutoff);
  timer.finish("first-sort");

  const gapfinder::Bands bands = vectors ? gapfinder::file_in_bands(rows, std::move(*vectors))
                                         : gapfinder::build_bands(rows, result.x_cutoff, threads);
  result.vof_count = bands.vof_count;
  result.area_total = bands.area_total;
  if (const auto word =
          gapfinder::selection_word(stage.interface_rows, result.row_count, result.vof_count,
                                    result.y_cutoff, result.x_cutoff)) {
    result.warnings.push_back(word->text);
  }
  timer.finish("bands");

  // As in the program, each distance goes straight into the second sort's
  // pairs, and from the same loop to its place in the caller's order.
  const std::span<KeyIndex> pairs(scratch->pairs(), rows.size());
  result.distance = allocate_values(rows.size());
  CallerOrder caller_order{rows, result.distance.get()};
  gapfinder::compute_distance_pairs(rows, bands.index, z_spacing, threads, pairs,
                                    {&CallerOrder::store, &caller_order});
  timer.finish("distances");

  const gapfinder::NearOrder order(pairs, max_distance, threads);
  scratch.reset();
  timer.finish("second-sort");
  result.near = near_rows(rows, order.pairs(), threads);
  result.near_count = order.pairs().size();
  timer.finish("near-rows");
  // Given back here, inside the call that the caller waits for.
  stage = StageTable{};
  timer.finish("release");
  return result;
}

BandprofileResult run_bandprofile(const TableView& ensemble, double half_width,
                                  double distance_scale, int threads) {
  if (ensemble.columns != static_cast<std::size_t>(bandprofile::ensemble_columns)) {
    throw std::invalid_argument("ensemble: expected 5 columns (u v w weight distance), got " +
                                std::to_string(ensemble.columns));
  }
  bandprofile::EnsembleBins bins(half_width, distance_scale);
  bins.fault_chunks_ahead(threads > 1);
  if (ensemble.is_contiguous()) {
    const auto* values = reinterpret_cast<const double*>(ensemble.data);
    bins.add_rows(std::span<const double>(values, ensemble.rows * ensemble.columns));
  } else {
    // Rows placed a block at a time from a contiguous copy of the block.
    std::vector<double> block;
    for (std::size_t begin = 0; begin < ensemble.rows; begin += rows_per_chunk) {
      const std::size_t end = std::min(ensemble.rows, begin + rows_per_chunk);
      block.clear();
      for (std::size_t r = begin; r < end; ++r) {
        for (std::size_t c = 0; c < ensemble.columns; ++c) block.push_back(ensemble.at(r, c));
      }
      bins.add_rows(block);
    }
  }
  bins.fault_chunks_ahead(false);

  const std::vector<bandprofile::BinStatistics> statistics =
      bandprofile::all_bin_statistics(bins.centres(), bins.bins(), threads);
  static_assert(statistics_rows == bandprofile::bin_total);
  BandprofileResult result;
  for (std::size_t b = 0; b < statistics.size() && b < statistics_rows; ++b) {
    const bandprofile::BinStatistics& s = statistics[b];
    const double line[statistics_columns] = {
        s.centre, static_cast<double>(s.count), s.mean_u, s.mean_v, s.mean_w, s.rms_u, s.rms_v,
        s.rms_w};
    std::copy(std::begin(line), std::end(line), result.stats[b]);
  }
  result.binned_total = bins.binned_total();
  return result;
}

namespace {

// A table that grows as the reader asks for rows. Memory from malloc grows
// and shrinks by remapping pages when it is large, without a copy.
class GrowingValues {
 public:
  explicit GrowingValues(std::size_t width) : width_(width) {}

  double* grow_to(std::size_t rows) {
    if (rows > capacity_) {
      const std::size_t wanted = std::max(rows, capacity_ + capacity_ / 2 + 1024);
      resize(wanted);
    }
    return values_.get();
  }

  Values take(std::size_t rows) {
    resize(rows);
    return std::move(values_);
  }

 private:
  void resize(std::size_t rows) {
    void* p = std::realloc(values_.get(), std::max<std::size_t>(rows * width_, 1) * sizeof(double));
    if (p == nullptr) throw std::bad_alloc();
    (void)values_.release();
    values_.reset(static_cast<double*>(p));
    capacity_ = rows;
  }

  std::size_t width_;
  std::size_t capacity_ = 0;
  Values values_;
};

}  // namespace

ReadTable read_table(const std::string& path, std::size_t width, int threads) {
  if (width == 0) throw std::invalid_argument("width: a row needs at least one value");
  if (width > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::invalid_argument("width: " + std::to_string(width) + " values to a row is too many");
  }
  InputFile file(path);
  file.read_as_now();
  GrowingValues values(width);
  const RowBuffer room{width, [&](std::size_t rows) { return values.grow_to(rows); }};
  const TableEnd end = read_numeric_table_into(file, static_cast<int>(width), threads, room);
  ReadTable table;
  table.rows = static_cast<std::size_t>(end.rows);
  table.values = values.take(table.rows);
  try {
    table.notes = reading_messages(path, end, static_cast<int>(width));
  } catch (const ToolError& e) {
    throw std::invalid_argument(e.what());
  }
  return table;
}

NumberFormat parse_number_format(const std::string& format) {
  if (format == "%g") return {NumberFormat::Kind::g, 0};
  if (format == "shortest") return {NumberFormat::Kind::shortest, 0};
  if (format.size() == 5 && format.starts_with("%0.") && format[3] >= '0' && format[3] <= '9' &&
      format[4] == 'f') {
    return {NumberFormat::Kind::fixed, format[3] - '0'};
  }
  throw std::invalid_argument("fmt: \"" + format +
                              "\" is not one of \"%g\", \"%0.<digit>f\", \"shortest\"");
}

namespace {

// Room for any of the three conversions of one value.
constexpr std::size_t max_value_chars = max_fixed_chars;

char* format_value(char* out, double value, NumberFormat format) {
  switch (format.kind) {
    case NumberFormat::Kind::g:
      return format_g(out, value);
    case NumberFormat::Kind::fixed:
      return format_fixed(out, value, format.decimals);
    case NumberFormat::Kind::shortest:
      return std::to_chars(out, out + max_value_chars, value).ptr;
  }
  return out;
}

// Whether `text` reads back, as the programs read, to `value` itself (a
// NaN to a NaN of the same sign).
bool reads_back(const char* text, const char* end, double value) {
  const ScanResult r = scan_number(text, end);
  if (r.status != ScanStatus::converted) return false;
  if (std::isnan(value)) return std::isnan(r.value) && std::signbit(r.value) == std::signbit(value);
  return std::bit_cast<std::uint64_t>(r.value) == std::bit_cast<std::uint64_t>(value);
}

}  // namespace

std::size_t write_table(const std::string& path, const TableView& table, NumberFormat format,
                        int threads) {
  if (table.columns == 0) throw std::invalid_argument("array: a row needs at least one value");
  const bool check = format.kind != NumberFormat::Kind::shortest;
  std::atomic<std::size_t> differing{0};
  OutputFile file(path, OutputFile::Mode::replace);
  write_rows_in_chunks(file, table.rows, threads,
                       [&](std::size_t begin, std::size_t end, std::string& text) {
                         char value[max_value_chars + 1];
                         std::size_t here = 0;
                         for (std::size_t r = begin; r < end; ++r) {
                           for (std::size_t c = 0; c < table.columns; ++c) {
                             const double v = table.at(r, c);
                             char* stop = format_value(value, v, format);
                             if (check && !reads_back(value, stop, v)) ++here;
                             *stop++ = c + 1 == table.columns ? '\n' : ' ';
                             text.append(value, stop);
                           }
                         }
                         differing += here;
                       });
  file.commit();
  return differing.load();
}

Values values_as_written(const TableView& table, int threads) {
  // Not allocate_values: the table is seldom large, and the huge-page advice
  // inlined here draws a false warning of uninitialised memory from GCC.
  void* room = std::malloc(std::max<std::size_t>(table.rows * table.columns, 1) * sizeof(double));
  if (room == nullptr) throw std::bad_alloc();
  Values values(static_cast<double*>(room));
  parallel_chunks(table.rows, chunks_for(table.rows), threads,
                  [&](std::size_t begin, std::size_t end, std::size_t) {
                    char text[max_g_chars + 1];
                    for (std::size_t r = begin; r < end; ++r) {
                      for (std::size_t c = 0; c < table.columns; ++c) {
                        const char* stop = format_g(text, table.at(r, c));
                        // "%g" text always converts.
                        values[r * table.columns + c] = scan_number(text, stop).value;
                      }
                    }
                  });
  return values;
}

NanMasks nan_row_masks(const TableView& table, int threads) {
  if (table.columns > 64) throw std::invalid_argument("table: more than 64 columns");
  const std::size_t chunks = chunks_for(table.rows);
  std::vector<NanMasks> found(chunks);
  parallel_chunks(table.rows, chunks, threads,
                  [&](std::size_t begin, std::size_t end, std::size_t chunk) {
                    // A contiguous chunk with no value of all-ones exponent
                    // (NaN or infinity), as most are, is passed in one
                    // sweep the compiler can vectorise.
                    if (table.is_contiguous()) {
                      const auto* values = reinterpret_cast<const double*>(table.data);
                      constexpr std::uint64_t exponent = 0x7ff0000000000000;
                      std::uint64_t special = 0;
                      for (std::size_t i = begin * table.columns; i < end * table.columns; ++i) {
                        special |= static_cast<std::uint64_t>(
                            (std::bit_cast<std::uint64_t>(values[i]) & exponent) == exponent);
                      }
                      if (special == 0) return;
                    }
                    for (std::size_t r = begin; r < end; ++r) {
                      std::uint64_t nan = 0;
                      for (std::size_t c = 0; c < table.columns; ++c) {
                        nan |= static_cast<std::uint64_t>(std::isnan(table.at(r, c))) << c;
                      }
                      if (nan != 0) ++found[chunk][nan];
                    }
                  });
  NanMasks all;
  for (const NanMasks& f : found) {
    for (const auto& [mask, rows] : f) all[mask] += rows;
  }
  return all;
}

int default_thread_count() {
  const char* text = std::getenv(thread_count_variable.data());
  if (text != nullptr && *text != '\0' && parse_thread_count(text) == 0) {
    throw std::invalid_argument(std::string(thread_count_variable) + "=" + in_quotes(text) +
                                " is not a positive whole number of threads");
  }
  return configured_thread_count();
}

}  // namespace vof::python_module
