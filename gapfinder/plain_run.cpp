#include "gapfinder/plain_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "common/input_file.h"
#include "common/stage_timer.h"
#include "common/table_reader.h"
#include "common/table_reader_plain.h"
#include "common/tool_error.h"
#include "gapfinder/arguments.h"
#include "gapfinder/band_building.h"
#include "gapfinder/cutoffs.h"
#include "gapfinder/distance_file.h"
#include "gapfinder/first_sort.h"
#include "gapfinder/interface_rows.h"
#include "gapfinder/nearest.h"
#include "gapfinder/progress_lines.h"
#include "gapfinder/vector_table.h"

namespace vof::gapfinder {

namespace {

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

File open_file(const std::string& path, const char* mode, const char* failure) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) throw ToolError(describe_errno(failure, path, errno));
  return File(f);
}

// fopen takes a directory without complaint; refuse it before any output
// is created, as a failed opening is.
File open_input(const std::string& path) {
  File f = open_file(path, "r", "cannot open");
  struct stat st {};
  if (::fstat(::fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw ToolError(describe_errno("cannot read", path, EISDIR));
  }
  return f;
}

std::int64_t size_of(std::FILE* f) {
  struct stat st {};
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

// What the messages tell of a regular file: the numbers on its first line,
// and where the reading stopped at text. The C library does not tell the
// latter, so then the scanner, which reads exactly as it does, reads the
// file again to find the line and the text.
TableEnd reading_end_plain(std::FILE* input, const TableEnd& read) {
  if (read.on_text) {
    InputFile again("input");
    return read_numeric_table_plain(again, input_columns, [](std::span<const double>) {});
  }
  TableEnd end = read;
  end.first_line_numbers = numbers_on_first_line_plain(first_line_plain(input));
  return end;
}

void close_output(File file, const std::string& path) {
  std::FILE* f = file.release();
  const bool failed = std::ferror(f) != 0;
  const int error_number = errno;
  if (std::fclose(f) != 0) throw ToolError(describe_errno("cannot write", path, errno));
  if (failed) throw ToolError(describe_errno("cannot write", path, error_number));
}

}  // namespace

int run_plain(int argc, const char* const* argv) {
  const auto arguments = parse_arguments(argc, argv);
  if (!arguments) return report_argument_count(plain_program_name);
  StageTimer timer;

  File input = open_input("input");
  const std::int64_t input_size = size_of(input.get());
  VectorTable table = read_vector_table_plain(input.get(), input_size);
  // An input that yields no row because it starts with text ends the run
  // here, before the outputs are created.
  report_reading_end(plain_program_name,
                     input_size >= 0 ? reading_end_plain(input.get(), table.end) : table.end);
  File output = open_file("output", "w", "cannot create");
  File area_file = open_file("_Area_ULeye", "w", "cannot create");
  std::span<VectorRow> rows = table.rows;
  timer.finish("read");

  const double y_cutoff = y_cutoff_of_plain(y_range_plain(rows, 1));
  const double x_cutoff = find_x_cutoff_plain(rows, y_cutoff, 1);
  InterfaceRows interface;
  fold_interface_rows(interface, rows);
  print_cutoffs(y_cutoff, x_cutoff);
  timer.finish("cutoffs");

  sort_by_z_plain(rows, 1);
  timer.finish("first-sort");

  const Bands bands = build_bands_plain(rows, x_cutoff, 1);
  if (std::fprintf(area_file.get(), "%g %g", x_cutoff, bands.area_total) < 0) {
    throw ToolError(describe_errno("cannot write", "_Area_ULeye", errno));
  }
  print_vector_counts(static_cast<std::int64_t>(rows.size()), bands.vof_count);
  report_selection(plain_program_name,
                   selection_word(interface, static_cast<std::int64_t>(rows.size()),
                                  bands.vof_count, y_cutoff, x_cutoff));
  timer.finish("bands");

  compute_distances_plain(rows, bands.index, arguments->z_spacing, 1);
  print_distance_count(static_cast<std::int64_t>(rows.size()));
  timer.finish("distances");

  sort_by_distance_plain(rows);
  timer.finish("second-sort");

  write_distance_file_plain(output.get(), rows, arguments->max_distance);
  close_output(std::move(output), "output");
  close_output(std::move(area_file), "_Area_ULeye");
  timer.finish("write");
  return 0;
}

}  // namespace vof::gapfinder
