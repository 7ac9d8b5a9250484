#pragma once

// The side rows of the table (table_row.h): the rows kept whole beside it,
// put by the placing threads several at once, each into places it took
// for a run of rows, and read by place. Chunks of places are taken as they
// are first reached, and a run takes no more places than it fills, so the
// store costs only what it holds; its places never move, so a row read
// while others are put stays where it is.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "gapfinder/table_row.h"

namespace vof::gapfinder {

class SideRows {
 public:
  SideRows();

  // Takes `count` places in a row, for the caller alone to put rows in;
  // returns the first. Any thread. Throws ToolError past 2^32 places.
  std::uint32_t take_places(std::size_t count);
  void put(std::uint32_t place, const SideRow& row);

  const SideRow& operator[](std::uint32_t place) const {
    const SideRow* chunk = store_->chunks[place >> chunk_bits].load(std::memory_order_acquire);
    return chunk[place & (rows_per_chunk - 1)];
  }

  // The places taken so far, filled or not.
  std::uint64_t places_taken() const { return store_->taken.load(std::memory_order_relaxed); }

 private:
  static constexpr int chunk_bits = 16;
  static constexpr std::size_t rows_per_chunk = std::size_t{1} << chunk_bits;
  static constexpr std::size_t chunk_count = (std::size_t{1} << 32) / rows_per_chunk;

  struct Store {
    std::atomic<std::uint64_t> taken{0};
    std::mutex chunk_mutex;
    std::unique_ptr<std::atomic<SideRow*>[]> chunks;
    ~Store();
  };

  SideRow* chunk_for(std::uint32_t place);

  std::unique_ptr<Store> store_;
};

// The row's phase.
inline double phase_of(const TableRow& row, const SideRows& side) {
  switch (phase_class(row)) {
    case PhaseClass::minus_one:
      return -1.0;
    case PhaseClass::plus_one:
      return 1.0;
    default:
      return side[side_place(row)].phase;
  }
}

// The area of an interface row (is_interface_row), the only rows whose
// area any stage reads and so the only ones that keep it.
inline double interface_area(const TableRow& row, const SideRows& side) {
  return side[side_place(row)].area;
}

// The values that the distance file takes from a row.
struct WrittenValues {
  double u;
  double v;
  double w;
  double weight;
};

inline WrittenValues written_values(const TableRow& row, const SideRows& side) {
  if (kept_aside(row)) {
    const SideRow& kept = side[side_place(row)];
    return {kept.u, kept.v, kept.w, kept.weight};
  }
  return {decode_short_decimal(row.codes[0] & ~(std::uint32_t{3} << 30)),
          decode_short_decimal(row.codes[1]), decode_short_decimal(row.codes[2]),
          decode_short_decimal(row.codes[3])};
}

// The nine values of a row as the table gives them back; the area of a
// row of phase -1 or 1, which the table does not keep, as 0.
VectorRow values_of(const TableRow& row, const SideRows& side);

}  // namespace vof::gapfinder
