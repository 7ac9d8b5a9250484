#pragma once

// The module's one way into the stage libraries: plain C++ over raw tables,
// no Python types, so that the binding code never names a stage function and
// a change in the stages is followed here alone. Every function runs without
// the interpreter's lock and throws ToolError (files) or std::invalid_argument
// (shapes, counts).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vof::python_module {

// A table of doubles as numpy describes one: `rows` x `columns` values, the
// value (r, c) at `data + r * row_stride + c * column_stride` (strides in
// bytes, any sign).
struct TableView {
  const char* data = nullptr;
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::ptrdiff_t row_stride = 0;
  std::ptrdiff_t column_stride = 0;

  double at(std::size_t r, std::size_t c) const {
    return *reinterpret_cast<const double*>(data + static_cast<std::ptrdiff_t>(r) * row_stride +
                                            static_cast<std::ptrdiff_t>(c) * column_stride);
  }
  bool is_contiguous() const {
    return row_stride == static_cast<std::ptrdiff_t>(columns * sizeof(double)) &&
           (columns <= 1 || column_stride == static_cast<std::ptrdiff_t>(sizeof(double)));
  }
};

// Memory from malloc handed over to the caller, who gives it to an array
// (and so releases it with free).
struct FreeValues {
  void operator()(double* p) const;
};
using Values = std::unique_ptr<double[], FreeValues>;

// Rows holding a NaN, by the set of their columns that hold one (bit c
// for column c, columns 0 to 63): set -> rows.
using NanMasks = std::map<std::uint64_t, std::size_t>;

struct ReadTable {
  Values values;  // rows x width
  std::size_t rows = 0;
  std::vector<std::string> notes;  // what the programs say on standard error about the reading
};

// The programs' fast reader on the file at `path`, `width` values to a row.
// The file is read, not mapped, and a file cut short while it is read is a
// ToolError: the interpreter around the module must go on, where a program
// ends on the signal that a mapping's lost pages raise. Throws
// std::invalid_argument where the programs stop before any output (text
// before the first complete row).
ReadTable read_table(const std::string& path, std::size_t width, int threads);

// How write_table formats each value.
struct NumberFormat {
  enum class Kind { g, fixed, shortest } kind = Kind::g;
  int decimals = 0;  // for fixed
};

// "%g", "%0.<d>f" with d from 0 to 9, or "shortest" (the shortest text that
// reads back to the same double); throws std::invalid_argument otherwise.
NumberFormat parse_number_format(const std::string& format);

// One line per row, values separated by single blanks. The file is written
// beside its destination and put in place whole, so a failure leaves an old
// file untouched. Returns how many values the text does not give back when
// read as the programs read it ("shortest" always does).
std::size_t write_table(const std::string& path, const TableView& table, NumberFormat format,
                        int threads);

// Every value of `table` as the programs read it back from its "%g" text,
// the way `output` gives it to bandprofile.out: rows x columns, contiguous.
Values values_as_written(const TableView& table, int threads);

// The rows of `table` holding a NaN, by their columns that hold one.
// Throws std::invalid_argument for more than 64 columns.
NanMasks nan_row_masks(const TableView& table, int threads);

// The thread count the programs take from VOF_THREADS, read now (every core
// without it or when it is empty). Throws std::invalid_argument, with the
// programs' message, when it is set to anything but a positive whole number.
int default_thread_count();

}  // namespace vof::python_module
