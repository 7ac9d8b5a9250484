#include "common/table_reader_placing.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/block_loop.h"

namespace vof {
namespace {

// A sink of the block loop that puts the values of each parsed piece
// straight into the caller's rows: the loop gives each piece its first
// value, so the pieces are copied side by side on the pool; a row may
// begin in one piece (or block) and end in another.
class RowPlacer : public PieceSink {
 public:
  static constexpr std::size_t rows_per_reported_slice = 1 << 10;

  RowPlacer(int columns, const RowBuffer& buffer)
      : columns_(static_cast<std::size_t>(columns)), buffer_(buffer) {}

  bool places() const override { return true; }

  void make_room(std::size_t values) override {
    const std::size_t rows = rows_for(values);
    if (rows <= rows_asked_) return;
    base_ = buffer_.grow_to(rows);
    rows_asked_ = rows;
  }

  // The buffer keeps its rows in place up to the rows of `values`, and has
  // been grown before (the first call of grow_to is the calling thread's).
  bool room_stays(std::size_t values) const override {
    if (buffer_.fixed_rows == 0 || rows_asked_ == 0) return false;
    return rows_for(values) <= buffer_.fixed_rows;
  }

  // Where other threads copy rows meanwhile, the buffer must not move
  // them. It has been grown before (room_stays), so base_ is set and stays
  // as it is.
  void make_room_in_place(std::size_t values) override {
    const std::size_t rows = rows_for(values);
    if (rows > rows_asked_) {
      if (buffer_.grow_to(rows) != base_) {
        throw std::logic_error("a buffer that keeps its rows in place moved them");
      }
      rows_asked_ = rows;
    }
  }

  void place(const TextPiece& piece) override {
    if (buffer_.pack) {
      pack_values(piece.values, piece.first_value);
    } else {
      place_values(piece.values, piece.first_value, base_);
    }
  }

  // Reports the rows that begin in one piece and are complete by the end
  // of a later one, each once, packed first when the caller packs.
  void block_placed(std::span<const std::size_t> first_value) override {
    if (!buffer_.rows_placed && !buffer_.pack) return;
    for (std::size_t i = 0; i + 1 < first_value.size(); ++i) {
      if (first_value[i] % columns_ == 0) continue;
      const std::size_t row = first_value[i] / columns_;
      if ((row + 1) * columns_ > first_value.back()) continue;  // not complete yet
      if (row < rows_across_reported_) continue;
      if (buffer_.pack) pack_gathered_row(row);
      if (buffer_.rows_placed) buffer_.rows_placed(row, row + 1);
      rows_across_reported_ = row + 1;
    }
  }

 private:
  // The rows that hold `values` values, a partial last one included.
  std::size_t rows_for(std::size_t values) const { return (values + columns_ - 1) / columns_; }

  // Copies `values`, whose first is value `first` of the table, to the
  // rows at `base`, a slice at a time when the rows are reported, so that
  // they are reported while still in the cache.
  void place_values(std::span<const double> values, std::size_t first, double* base) const {
    if (!buffer_.rows_placed) {
      scatter(values, first, base);
      return;
    }
    // The rows these values hold whole; a row that another piece began or
    // finishes may still be being written (block_placed).
    std::size_t reported = (first + columns_ - 1) / columns_;
    const std::size_t slice = rows_per_reported_slice * columns_;
    for (std::size_t k = 0; k < values.size(); k += slice) {
      const std::size_t n = std::min(slice, values.size() - k);
      scatter(values.subspan(k, n), first + k, base);
      const std::size_t complete = (first + k + n) / columns_;
      if (reported < complete) buffer_.rows_placed(reported, complete);
      reported = std::max(reported, complete);
    }
  }

  // The row's padding after its values; one double of it (a table's
  // column of results) is set by a store, not by a call to fill.
  void finish_row(double* row) const {
    if (buffer_.stride == columns_ + 1) {
      row[columns_] = 0.0;
    } else {
      std::fill(row + columns_, row + buffer_.stride, 0.0);
    }
  }

  // The whole rows of `values` from `i` on, to the table from `row` on;
  // `i` and `row` are left after them. Rows of up to a dozen values are
  // copied as blocks of a size fixed at compile time: a copy whose length
  // is known only at run time is a library call per row.
  void place_whole_rows(std::span<const double> values, std::size_t& i, double*& row) const {
    if (place_fixed_rows(values, i, row, std::make_index_sequence<12>{})) return;
    for (; values.size() - i >= columns_; i += columns_, row += buffer_.stride) {
      std::copy_n(values.data() + i, columns_, row);
      finish_row(row);
    }
  }

  // place_rows_of<columns_> when columns_ is one of 1 .. sizeof...(n); false otherwise.
  template <std::size_t... n>
  bool place_fixed_rows(std::span<const double> values, std::size_t& i, double*& row,
                        std::index_sequence<n...>) const {
    return ((columns_ == n + 1 && (place_rows_of<n + 1>(values, i, row), true)) || ...);
  }

  template <std::size_t columns>
  void place_rows_of(std::span<const double> values, std::size_t& i, double*& row) const {
    for (; values.size() - i >= columns; i += columns, row += buffer_.stride) {
      std::memcpy(row, values.data() + i, columns * sizeof(double));
      finish_row(row);
    }
  }

  // Copies `values` to the table at `base` from position `first` on.
  void scatter(std::span<const double> values, std::size_t first, double* base) const {
    if (values.empty()) return;
    double* row = base + first / columns_ * buffer_.stride;
    const std::size_t column = first % columns_;
    std::size_t i = 0;
    if (column != 0) {  // the rest of a row begun before this piece
      i = std::min(columns_ - column, values.size());
      std::copy_n(values.data(), i, row + column);
      if (column + i < columns_) return;
      finish_row(row);
      row += buffer_.stride;
    }
    place_whole_rows(values, i, row);
    // The start of a row that a later piece finishes.
    std::copy(values.begin() + static_cast<std::ptrdiff_t>(i), values.end(), row);
  }

  // The values of a caller that packs its rows: whole rows packed a slice
  // at a time, reported as packed; the parts of rows that other pieces
  // begin or finish gathered.
  void pack_values(std::span<const double> values, std::size_t first) {
    if (values.empty()) return;
    std::size_t row = first / columns_;
    const std::size_t column = first % columns_;
    std::size_t i = 0;
    if (column != 0) {  // the rest of a row begun before this piece
      i = std::min(columns_ - column, values.size());
      gather(row, column, values.first(i));
      if (column + i < columns_) return;
      ++row;
    }
    const std::size_t whole = (values.size() - i) / columns_;
    for (std::size_t done = 0; done < whole;) {
      const std::size_t n = std::min(rows_per_reported_slice, whole - done);
      buffer_.pack(values.data() + i, row, n);
      if (buffer_.rows_placed) buffer_.rows_placed(row, row + n);
      i += n * columns_;
      row += n;
      done += n;
    }
    // The start of a row that a later piece finishes.
    if (i < values.size()) gather(row, 0, values.subspan(i));
  }

  void gather(std::size_t row, std::size_t column, std::span<const double> values) {
    const std::lock_guard lock(gathered_mutex_);
    std::vector<double>& held = gathered_[row];
    held.resize(columns_);
    std::copy(values.begin(), values.end(), held.begin() + static_cast<std::ptrdiff_t>(column));
  }

  // Packs a gathered row, now complete (block_placed: no piece is placed meanwhile).
  void pack_gathered_row(std::size_t row) {
    const auto it = gathered_.find(row);
    if (it == gathered_.end()) throw std::logic_error("a row across pieces was not gathered");
    buffer_.pack(it->second.data(), row, 1);
    gathered_.erase(it);
  }

  std::size_t columns_;
  const RowBuffer& buffer_;
  std::mutex gathered_mutex_;
  std::map<std::size_t, std::vector<double>> gathered_;  // rows across pieces, by row
  std::size_t rows_asked_ = 0;
  std::size_t rows_across_reported_ = 0;  // rows across pieces reported are below this
  double* base_ = nullptr;
};

}  // namespace

TableEnd read_numeric_table_into(InputFile& file, int columns, int threads,
                                 const RowBuffer& buffer) {
  return read_numeric_table_into(file, columns, threads, buffer, table_block_bytes(threads));
}

TableEnd read_numeric_table_into(InputFile& file, int columns, int threads, const RowBuffer& buffer,
                                 std::size_t block_bytes) {
  if (columns >= 1 && buffer.stride < static_cast<std::size_t>(columns)) {
    throw std::invalid_argument("a row's buffer is narrower than its columns");
  }
  RowPlacer rows(columns, buffer);
  return read_blocks(file, columns, threads, block_bytes, rows);
}

}  // namespace vof
