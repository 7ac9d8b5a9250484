/*
 * Takes a request from the command line to finished output: run parses the options, opens the
 * sink, writes the sample, closes the sink and then reports. The text comes from a formatter
 * chosen by mode, which builds a row from its index and the seed alone, so write_rows may ask for
 * rows in any order. The options do not hold a grid worked out from --rows; field_grid derives it
 * again wherever it is needed.
 */
#include "tools/generate/generate.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/threads.h"
#include "tools/generate/ensemble_model.h"
#include "tools/generate/parallel_rows.h"
#include "tools/generate/row_order.h"
#include "tools/generate/sort_table_model.h"

namespace vof::generate {

namespace {

// Trailing zeros are dropped, so 0.5 gives "0.5". to_chars writes no terminating null, hence the
// string is built up to the end pointer.
std::string nine_digits(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
  return std::string(text, end.ptr);
}

// The lambdas capture copies, not the options, so the formatter may outlive them, and the grid or
// row count is worked out once instead of for each row.
RowFormatter formatter_for(const Options& options) {
  const std::uint64_t seed = options.seed;
  switch (options.mode) {
    case Mode::field: {
      const Grid grid = field_grid(options);
      return [grid, seed](std::uint64_t index, std::string& out) {
        append_field_line(out, field_row(grid, seed, index));
      };
    }
    case Mode::ensemble: {
      const std::uint64_t count = data_rows(options);
      return [count, seed](std::uint64_t index, std::string& out) {
        append_ensemble_line(out, ensemble_row(count, seed, index));
      };
    }
    case Mode::input_to_sort:
      break;
  }
  const int line_bytes = options.line_bytes;
  return [seed, line_bytes](std::uint64_t index, std::string& out) {
    append_sort_line(out, seed, index, line_bytes);
  };
}

}  // namespace

Grid field_grid(const Options& options) {
  // parse_options lets a field request through with exactly one of grid and rows set, so rows can
  // be read when there is no grid.
  const Grid grid = options.grid ? *options.grid : grid_for_rows(*options.rows);
  check_grid(grid);
  return grid;
}

// For a field the grid decides, and its cell count need not equal the number given to --rows.
std::uint64_t data_rows(const Options& options) {
  if (options.mode == Mode::field) return static_cast<std::uint64_t>(field_grid(options).rows());
  return static_cast<std::uint64_t>(*options.rows);
}

void write_sample(const Options& options, TextSink& sink, int threads) {
  const std::uint64_t count = data_rows(options);
  std::vector<std::uint64_t> order;
  // An empty order tells write_rows to keep the natural one, which spares eight bytes per row.
  if (options.shuffle) order = shuffled_order(count, options.seed);
  if (options.mode == Mode::input_to_sort) sink.write(sort_table_header());
  write_rows(sink, count, order, threads, formatter_for(options));
}

std::string arguments_line(const FieldArguments& a) {
  return nine_digits(a.z_spacing) + " " + nine_digits(a.max_distance) + " " +
         nine_digits(a.half_width) + " " + nine_digits(a.distance_scale);
}

std::string summary(const Options& options) {
  const std::string where = options.output == "-" ? "standard output" : options.output;
  std::string text = "vof-generate: wrote " + std::to_string(data_rows(options)) + " rows";
  if (options.mode == Mode::field) {
    const Grid g = field_grid(options);
    text += " (grid " + std::to_string(g.nx) + " x " + std::to_string(g.ny) + " x " +
            std::to_string(g.nz) + ")";
  }
  text += std::string(options.shuffle ? " in shuffled order" : "") + " to " + where + "\n";
  if (options.mode == Mode::field) {
    const FieldArguments a = field_arguments(field_grid(options));
    text += "vof-generate: run gapfinder.out " + nine_digits(a.z_spacing) + " " +
            nine_digits(a.max_distance) + " 0 (z_spacing max_distance), then bandprofile.out " +
            nine_digits(a.half_width) + " " + nine_digits(a.distance_scale) +
            " (half_width distance_scale)\n";
  }
  return text;
}

int run(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const Options options = parse_options(args);
  if (options.help || options.version) {
    std::fputs((options.help ? usage() : version_line()).c_str(), stdout);
    return 0;
  }
  const std::uint64_t count = data_rows(options);  // checks the grid before a file is made
  (void)count;
  TextSink sink(options.output);
  write_sample(options, sink, configured_thread_count());
  // Closing before the summary lets a late write error throw before success is reported.
  sink.close();
  // The report goes to stderr because stdout may be carrying the rows or the arguments line.
  std::fputs(summary(options).c_str(), stderr);
  if (options.print_arguments && options.mode == Mode::field) {
    std::fputs((arguments_line(field_arguments(field_grid(options))) + "\n").c_str(), stdout);
  }
  return 0;
}

}  // namespace vof::generate
