#include "gapfinder/write.h"

#include <cerrno>
#include <cmath>

#include "common/chunked_writer.h"
#include "common/distance_line.h"
#include "common/number_format.h"
#include "common/tool_error.h"

namespace vof::gapfinder {

namespace {
// How far ahead of the line being written its row is asked for.
constexpr std::size_t row_lead = 8;
}  // namespace

void append_distance_line(std::string& text, const TableRow& row, const SideRows& side,
                          double distance) {
  const WrittenValues values = written_values(row, side);
  vof::append_distance_line(text, values.u, values.v, values.w, values.weight, distance);
}

void write_distance_file(OutputFile& file, std::span<const TableRow> rows, const SideRows& side,
                         std::span<const KeyIndex> order, double max_distance, int threads) {
  write_rows_in_chunks(file, order.size(), threads,
                       [&](std::size_t begin, std::size_t end, std::string& text) {
                         // The pair holds the row's distance: far rows, most
                         // of them, are passed over without reaching the table.
                         // The rows lie at random places in a table far larger
                         // than the caches, so each is asked for a few lines
                         // ahead (the row may straddle two cache lines).
                         for (std::size_t i = begin; i < end; ++i) {
                           if (i + row_lead < end) {
                             const TableRow* ahead = &rows[order[i + row_lead].index];
                             __builtin_prefetch(&ahead->x);
                             __builtin_prefetch(&ahead->codes[3]);
                           }
                           if (is_near_distance(order[i].key, max_distance)) {
                             append_distance_line(text, rows[order[i].index], side, order[i].key);
                           }
                         }
                       });
}

}  // namespace vof::gapfinder
