/*
 * Reads a numeric text file into one block of memory, writes a strided table as text while
 * counting the values that do not survive the trip, and does two passes in memory: rounding values
 * as "%g" text would, and counting rows by which columns are NaN. Row work is split into chunks
 * over threads; a chunk writes to its own range, slot or text, and the one shared counter is
 * atomic. Blocks are handed on as Values, which frees them with free. Wrong arguments are thrown
 * as std::invalid_argument.
 */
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

#include "common/chunked_writer.h"
#include "common/huge_pages.h"
#include "common/input_file.h"
#include "common/messages.h"
#include "common/number_format.h"
#include "common/number_scanner.h"
#include "common/output_file.h"
#include "common/table_reader.h"
#include "common/table_reader_end.h"
#include "common/threads.h"
#include "common/tool_error.h"

namespace vof::python_module {

// Values must therefore own memory from malloc, calloc or realloc, never from new.
void FreeValues::operator()(double* p) const { std::free(p); }

namespace {

// Rows per chunk of the copying passes: enough work to outweigh a hand-over.
constexpr std::size_t rows_per_chunk = 1 << 16;

// The extra one gives an empty table a chunk too; 200000 rows make 3 + 1 = 4 chunks.
std::size_t chunks_for(std::size_t rows) { return rows / rows_per_chunk + 1; }

}  // namespace

namespace {

// A table that grows as the reader asks for rows. Memory from malloc grows
// and shrinks by remapping pages when it is large, without a copy.
class GrowingValues {
 public:
  explicit GrowingValues(std::size_t width) : width_(width) {}

  // The rows already stored are kept, but the block may move, so a pointer from an earlier call is
  // void once the table grows.
  double* grow_to(std::size_t rows) {
    if (rows > capacity_) {
      // Growing by half keeps the number of reallocations small. From empty, a request for 100
      // rows makes room for 1024, and a later one for 1025 makes room for 1024 + 512 + 1024 =
      // 2560.
      const std::size_t wanted = std::max(rows, capacity_ + capacity_ / 2 + 1024);
      resize(wanted);
    }
    return values_.get();
  }

  // Cuts the block to the rows really read and gives it away. The capacity is not reset, so the
  // object must not be used afterwards.
  Values take(std::size_t rows) {
    resize(rows);
    return std::move(values_);
  }

 private:
  void resize(std::size_t rows) {
    // At least one value is asked for, since a realloc to size zero may free the block and return
    // null.
    void* p = std::realloc(values_.get(), std::max<std::size_t>(rows * width_, 1) * sizeof(double));
    // A failed realloc leaves the old block untouched and still owned by values_, which frees it
    // as usual.
    if (p == nullptr) throw std::bad_alloc();
    (void)values_.release();
    // realloc has already disposed of the old block, so its pointer had to be released first;
    // reset would otherwise free it a second time.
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
  // The reader takes the width as an int, so a larger one is refused before the casts below.
  if (width > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::invalid_argument("width: " + std::to_string(width) + " values to a row is too many");
  }
  InputFile file(path);
  file.read_as_now();
  GrowingValues values(width);
  // The reader asks for room through this callback, which refers to the local values; these must
  // live until the read returns.
  const RowBuffer room{width, [&](std::size_t rows) { return values.grow_to(rows); }};
  const TableEnd end = read_numeric_table_into(file, static_cast<int>(width), threads, room);
  ReadTable table;
  table.rows = static_cast<std::size_t>(end.rows);
  table.values = values.take(table.rows);
  // Only a ToolError from making the messages is turned into a wrong argument; one from opening or
  // reading the file goes on unchanged and so reaches Python as an OSError.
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
  // Exactly one digit is taken: "%0.3f" gives 3 decimals, while "%.3f" and "%0.12f" fail the
  // length test.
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

// Returns the position just past the last character; callers go by that pointer and not by a
// terminating null.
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
  // A NaN never equals itself, so only its kind and sign are compared; the payload bits are
  // ignored.
  if (std::isnan(value)) return std::isnan(r.value) && std::signbit(r.value) == std::signbit(value);
  // Comparing bits tells -0.0 from 0.0, which == would call equal.
  return std::bit_cast<std::uint64_t>(r.value) == std::bit_cast<std::uint64_t>(value);
}

}  // namespace

std::size_t write_table(const std::string& path, const TableView& table, NumberFormat format,
                        int threads) {
  if (table.columns == 0) throw std::invalid_argument("array: a row needs at least one value");
  // The shortest form reads back exactly by definition, so the check is skipped and the returned
  // count is 0.
  const bool check = format.kind != NumberFormat::Kind::shortest;
  std::atomic<std::size_t> differing{0};
  OutputFile file(path, OutputFile::Mode::replace);
  write_rows_in_chunks(file, table.rows, threads,
                       [&](std::size_t begin, std::size_t end, std::string& text) {
                         // The extra character is for the space or newline put after the value.
                         char value[max_value_chars + 1];
                         // Counted locally and added once per chunk, so the threads do not contend
                         // for the atomic at every value.
                         std::size_t here = 0;
                         for (std::size_t r = begin; r < end; ++r) {
                           for (std::size_t c = 0; c < table.columns; ++c) {
                             const double v = table.at(r, c);
                             char* stop = format_value(value, v, format);
                             // This must come before the separator is added, while stop still
                             // marks the end of the number. With "%g", 0.1234567 is written as
                             // 0.123457 and counts as differing.
                             if (check && !reads_back(value, stop, v)) ++here;
                             *stop++ = c + 1 == table.columns ? '\n' : ' ';
                             text.append(value, stop);
                           }
                         }
                         differing += here;
                       });
  // Reached only when every chunk has been written; an exception on the way skips it.
  file.commit();
  return differing.load();
}

Values values_as_written(const TableView& table, int threads) {
  // Not allocate_values: the table is seldom large, and the huge-page advice
  // inlined here draws a false warning of uninitialised memory from GCC.
  void* room = std::malloc(std::max<std::size_t>(table.rows * table.columns, 1) * sizeof(double));
  if (room == nullptr) throw std::bad_alloc();
  Values values(static_cast<double*>(room));
  // The result is contiguous whatever the table's strides: row r fills columns values from r *
  // columns on, so chunks never write to the same place.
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
  // The mask has one bit for each column in a 64-bit word, and a shift by 64 or more would be
  // undefined.
  if (table.columns > 64) throw std::invalid_argument("table: more than 64 columns");
  const std::size_t chunks = chunks_for(table.rows);
  // One map for each chunk lets the threads count without a lock; they are merged after the pass.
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
                        // The flags are gathered without leaving the loop early, since a branch
                        // would stand in the way of vectorising it.
                        special |= static_cast<std::uint64_t>(
                            (std::bit_cast<std::uint64_t>(values[i]) & exponent) == exponent);
                      }
                      // Leaves this chunk only, with its map empty. An infinity also sets the
                      // flag, but then merely sends the chunk through the exact loop below.
                      if (special == 0) return;
                    }
                    for (std::size_t r = begin; r < end; ++r) {
                      std::uint64_t nan = 0;
                      for (std::size_t c = 0; c < table.columns; ++c) {
                        // Column c sets bit c: NaN in columns 0 and 3 gives 1 + 8 = 9.
                        nan |= static_cast<std::uint64_t>(std::isnan(table.at(r, c))) << c;
                      }
                      // Rows without a NaN are not counted, so mask 0 never appears and the counts
                      // add up to the rows with at least one NaN.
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
  // An unset or empty variable is no error and is left to configured_thread_count; other text that
  // parses to 0 is refused.
  if (text != nullptr && *text != '\0' && parse_thread_count(text) == 0) {
    throw std::invalid_argument(std::string(thread_count_variable) + "=" + in_quotes(text) +
                                " is not a positive whole number of threads");
  }
  return configured_thread_count();
}

}  // namespace vof::python_module
