/*
 * Tells the user when few or none of the rows that could be interface vectors were selected.
 * Folding over the table gathers the count and the x and y extents of those rows; selection_word
 * weighs them against the number selected and words a warning, a note or nothing, which
 * report_selection prints.
 */
#include "gapfinder/interface_rows.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/messages.h"
#include "gapfinder/start_band.h"

namespace vof::gapfinder {

namespace {

// The first of equal extremes stays, so a -0 and a 0 come out as in one pass.
void widen(double& low, double& high, double v) {
  // Two separate tests, since one value may have to set both ends while low is still above high. A
  // NaN fails both, so its row is counted but leaves the range alone.
  if (v < low) low = v;
  if (v > high) high = v;
}

// %g keeps six significant digits, so 0.1234567 reads 0.123457 and two close values can print
// alike.
std::string g_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string count_text(std::int64_t n) { return std::to_string(n); }

std::string rows_text(std::int64_t n) { return count_text(n) + (n == 1 ? " row" : " rows"); }

std::string range_text(double low, double high) {
  // Negated so that a NaN end is caught as well as a low above its high.
  if (!(low <= high)) return "no number";
  return "from " + g_text(low) + " to " + g_text(high);
}

// Left off when no row has such a phase, as there would be nothing to measure to.
constexpr const char* instead = "; vof-distance measures to all";

bool can_be_interface(const PlainRow& row) { return is_interface_row(row.phase); }
bool can_be_interface(const TableRow& row) { return is_interface_row(row); }

template <class Row>
void fold_rows(InterfaceRows& fold, std::span<const Row> rows) {
  for (const Row& row : rows) {
    if (!can_be_interface(row)) continue;
    ++fold.count;
    widen(fold.y_low, fold.y_high, row.y);
    widen(fold.x_low, fold.x_high, row.x);
  }
}

}  // namespace

void fold_interface_rows(InterfaceRows& fold, std::span<const TableRow> rows) {
  fold_rows(fold, rows);
}

void fold_interface_rows(InterfaceRows& fold, std::span<const PlainRow> rows) {
  fold_rows(fold, rows);
}

void join_interface_rows(InterfaceRows& into, const InterfaceRows& part) {
  into.count += part.count;
  widen(into.y_low, into.y_high, part.y_low);
  widen(into.y_low, into.y_high, part.y_high);
  widen(into.x_low, into.x_high, part.x_low);
  widen(into.x_low, into.x_high, part.x_high);
}

std::optional<SelectionWord> selection_word(const InterfaceRows& rows, std::int64_t row_count,
                                            std::int64_t vof_count, double y_cutoff,
                                            double x_cutoff) {
  // Kept short: a log of many snapshots holds one of these for each.
  if (row_count == 0) return std::nullopt;  // the reading has said so already
  // The same expression that a row's phase is multiplied by when no vector lies nearer, so the
  // message quotes the factor found in the output.
  const std::string start = g_text(std::pow(nearest_d2_start, 0.5));
  if (vof_count == 0) {
    std::string text = "no interface vector was selected: ";
    if (rows.count == 0) {
      return SelectionWord{"warning", text + "no row of " + count_text(row_count) +
                                          " has a phase other than -1 and 1; every distance is " +
                                          start + " times the phase"};
    }
    // Taken first because no x compares >= to a NaN: here the missing cut-off is the cause, not
    // the rows' x values.
    if (std::isnan(x_cutoff)) {
      text += "x cut-off not a number (no phase-0 row at y >= " + g_text(y_cutoff) + "); the " +
              rows_text(rows.count) + " of phase other than -1 and 1 " +
              (rows.count == 1 ? "lies" : "lie") + " at y " + range_text(rows.y_low, rows.y_high);
    } else {
      text += "none of the " + rows_text(rows.count) +
              " of phase other than -1 and 1 reaches the x cut-off " + g_text(x_cutoff) + " (x " +
              range_text(rows.x_low, rows.x_high) + ", y " + range_text(rows.y_low, rows.y_high) +
              ", y cut-off " + g_text(y_cutoff) + ")";
    }
    return SelectionWord{"warning",
                         text + "; distances are " + start + " times the phase" + instead};
  }
  // Fewer than half, without division: 3 of 7 gives the note (6 < 7), while 4 of 7 or 50 of 100
  // gives none.
  if (2 * vof_count < rows.count) {
    return SelectionWord{"note",
                         "only " + count_text(vof_count) + " of " + rows_text(rows.count) +
                             " of phase other than -1 and 1 were selected (x >= x cut-off " +
                             g_text(x_cutoff) + "): distances are to those alone" + instead};
  }
  return std::nullopt;
}

void report_selection(std::string_view program, const std::optional<SelectionWord>& word) {
  if (word) print_message(program, std::string(word->kind) + ": " + word->text);
}

}  // namespace vof::gapfinder
