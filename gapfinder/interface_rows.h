#pragma once

// The rows that could be interface vectors before the x cut-off is applied
// (phase neither -1 nor 1, a NaN phase included), counted with the ranges of
// their y and x. When the x cut-off selects none of them, or fewer than
// half, the run says so on standard error in these numbers: the distances
// are then measured to a part of the interface, or to none.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gapfinder/plain_row.h"
#include "gapfinder/table_row.h"

namespace vof::gapfinder {

inline bool is_interface_row(double phase) { return phase != -1.0 && phase != 1.0; }

struct InterfaceRows {
  std::int64_t count = 0;
  // Over those rows, NaN values left out; inf and -inf when there are none.
  double y_low = std::numeric_limits<double>::infinity();
  double y_high = -std::numeric_limits<double>::infinity();
  double x_low = std::numeric_limits<double>::infinity();
  double x_high = -std::numeric_limits<double>::infinity();
};

// Folds `rows` into `fold`; folds of consecutive parts are joined in row
// order (the result does not depend on how the rows were cut). For the
// table's rows and for the plain table's.
void fold_interface_rows(InterfaceRows& fold, std::span<const TableRow> rows);
void fold_interface_rows(InterfaceRows& fold, std::span<const PlainRow> rows);
void join_interface_rows(InterfaceRows& into, const InterfaceRows& part);

// What the run says about its selection of interface vectors.
struct SelectionWord {
  const char* kind;  // "warning" or "note"
  std::string text;  // after "PROGRAM: KIND: "
};

// A warning when no interface vector was selected, a note when fewer than
// half of the interface rows were; nothing otherwise, nor for a table
// without rows (the reading warns of it).
std::optional<SelectionWord> selection_word(const InterfaceRows& rows, std::int64_t row_count,
                                            std::int64_t vof_count, double y_cutoff,
                                            double x_cutoff);

// "PROGRAM: KIND: TEXT" on standard error, when there is a word.
void report_selection(std::string_view program, const std::optional<SelectionWord>& word);

}  // namespace vof::gapfinder
