/*
 * Turns the command line into a generated table. run parses the options, has the rows written to
 * the chosen output, then writes the optional distances and prints a summary. Every mode is
 * reduced to a formatter that appends the line for one row index, so write_rows can deal with
 * threads and order without knowing the mode. The grid, shape and row count are worked out afresh
 * from the options wherever they are needed, which keeps the table, the summary and the printed
 * arguments in agreement.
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
#include "tools/generate/shape_model.h"
#include "tools/generate/sort_table_model.h"
#include "tools/generate/text_sink.h"

namespace vof::generate {

namespace {

std::string nine_digits(double value) {
  char text[32];
  // to_chars ignores the locale and writes no terminating zero, so the length comes from the
  // returned pointer. Nine significant digits with sign, point and exponent fit easily in 32
  // characters.
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
  return std::string(text, end.ptr);
}

// The lambdas capture copies because they are called after this function's locals are gone.
// Whatever is the same for all rows, such as the grid or shape sample, is worked out once here and
// not per row.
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
      // Each ensemble distance depends on the total as well as the index, so the count goes along.
      const std::uint64_t count = data_rows(options);
      return [count, seed](std::uint64_t index, std::string& out) {
        append_ensemble_line(out, ensemble_row(count, seed, index));
      };
    }
    case Mode::shape: {
      const ShapeSample sample = requested_shape(options);
      return [sample](std::uint64_t index, std::string& out) {
        append_shape_line(out, shape_row(sample, index));
      };
    }
    // Leaves the switch for the sort-table formatter below it.
    case Mode::input_to_sort:
      break;
  }
  const int line_bytes = options.line_bytes;
  return [seed, line_bytes](std::uint64_t index, std::string& out) {
    append_sort_line(out, seed, index, line_bytes);
  };
}

// One line per row: its centre's analytic signed distance, in the shortest
// text that reads back as the same double.
void write_shape_distances(const Options& options, int threads) {
  const ShapeSample sample = requested_shape(options);
  TextSink sink(options.distances);
  // The empty order is what write_sample passes for an unshuffled table. The lambda refers to the
  // local sample, which must live until write_rows returns.
  write_rows(sink, shape_rows(sample), {}, threads, [&](std::uint64_t index, std::string& out) {
    const ShapeRow row = shape_row(sample, index);
    char text[32];
    const double d = shape_signed_distance(sample.kind, row.x, row.y, row.z);
    // Without a precision to_chars gives the shortest round-trip text, at most 24 characters for a
    // double.
    const auto end = std::to_chars(text, text + sizeof text, d);
    out.append(text, end.ptr);
    out += '\n';
  });
  sink.close();
}

}  // namespace

ShapeSample requested_shape(const Options& options) {
  return shape_sample(options.shape.value_or(ShapeKind::sphere), options.feature_cells,
                      options.stretch);
}

Grid field_grid(const Options& options) {
  // An explicit grid wins over a row count. One of the two must be set, since rows is dereferenced
  // unchecked when there is no grid.
  const Grid grid = options.grid ? *options.grid : grid_for_rows(*options.rows);
  check_grid(grid);
  return grid;
}

std::uint64_t data_rows(const Options& options) {
  // The real size of the grid, not the number asked for: a request for 10 rows yields 9.
  if (options.mode == Mode::field) return static_cast<std::uint64_t>(field_grid(options).rows());
  if (options.mode == Mode::shape) return shape_rows(requested_shape(options));
  return static_cast<std::uint64_t>(*options.rows);
}

void write_sample(const Options& options, TextSink& sink, int threads) {
  const std::uint64_t count = data_rows(options);
  std::vector<std::uint64_t> order;
  // Shuffling holds one 64-bit index per row in memory; otherwise the order stays empty and costs
  // nothing.
  if (options.shuffle) order = shuffled_order(count, options.seed);
  // Written straight to the sink ahead of the rows, so the header stays first even when they are
  // shuffled.
  if (options.mode == Mode::input_to_sort) sink.write(sort_table_header());
  write_rows(sink, count, order, threads, formatter_for(options));
}

// With ten z layers the line reads "0.1 0.1 0.005 0.1".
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
  if (options.mode == Mode::shape) {
    const ShapeSample sample = requested_shape(options);
    text += " (" + shape_name(sample.kind) + ", grid " + std::to_string(sample.grid.cells(0)) +
            " a side" + (options.stretch ? ", stretched" : "") + ")";
  }
  text += std::string(options.shuffle ? " in shuffled order" : "") + " to " + where + "\n";
  if (!options.distances.empty()) {
    text += "vof-generate: wrote the analytic signed distances to " + options.distances + "\n";
  }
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
  // The views skip the program name and point into argv, so no argument text is copied.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const Options options = parse_options(args);
  if (options.help || options.version) {
    // Help wins when both are asked for, and nothing is generated.
    std::fputs((options.help ? usage() : version_line()).c_str(), stdout);
    return 0;
  }
  const std::uint64_t count = data_rows(options);  // checks the grid before a file is made
  (void)count;
  TextSink sink(options.output);
  write_sample(options, sink, configured_thread_count());
  // The table is closed before the distances are started and before the summary says it was
  // written.
  sink.close();
  if (!options.distances.empty()) write_shape_distances(options, configured_thread_count());
  // The summary goes to stderr, so it does not mix with a table or arguments sent to standard
  // output.
  std::fputs(summary(options).c_str(), stderr);
  if (options.print_arguments && options.mode == Mode::field) {
    std::fputs((arguments_line(field_arguments(field_grid(options))) + "\n").c_str(), stdout);
  }
  return 0;
}

}  // namespace vof::generate
