#pragma once

// How the fast table keeps a row: 40 bytes instead of the nine doubles'
// 72. Every stage reads x, y and z, so they stay whole. u, v, w and weight
// are only written out, for the few rows near the interface, so each is
// kept as a short decimal code (short_decimal.h). Phase is known by its
// class, which is all the cut-offs, the interface test and most distances
// need: -1, 1, zero or another value. Area is read only for interface
// vectors. A row whose phase is neither -1 nor 1, or one of whose four
// values has no code, keeps its six values whole in the side rows
// (side_rows.h) and its place there in the codes.
//
// The codes' top two bits are free: those of code 0 hold the phase class,
// bit 30 of code 1 says that the row is kept in the side rows, whose place
// is then code 2.

#include <bit>
#include <cstdint>

#include "gapfinder/short_decimal.h"
#include "gapfinder/vector_row.h"

namespace vof::gapfinder {

enum class PhaseClass : std::uint32_t { minus_one = 0, plus_one = 1, zero = 2, other = 3 };

struct TableRow {
  double x;
  double y;
  double z;
  std::uint32_t codes[4];
};
static_assert(sizeof(TableRow) == 40);

// The values of a row that the table does not code.
struct SideRow {
  double u;
  double v;
  double w;
  double weight;
  double phase;
  double area;
};

inline PhaseClass phase_class_of(double phase) {
  if (phase == -1.0) return PhaseClass::minus_one;
  if (phase == 1.0) return PhaseClass::plus_one;
  if (phase == 0.0) return PhaseClass::zero;  // -0.0 too
  return PhaseClass::other;                   // NaN too
}

inline PhaseClass phase_class(const TableRow& row) {
  return static_cast<PhaseClass>(row.codes[0] >> 30);
}

inline constexpr std::uint32_t side_flag = std::uint32_t{1} << 30;

inline bool kept_aside(const TableRow& row) { return (row.codes[1] & side_flag) != 0; }
inline std::uint32_t side_place(const TableRow& row) { return row.codes[2]; }

// Neither -1 nor 1: a row that can be an interface vector (NaN included).
inline bool is_interface_row(const TableRow& row) { return phase_class(row) >= PhaseClass::zero; }

// Whether the row can be a sample of the x cut-off (phase exactly 0).
inline bool is_cutoff_candidate(const TableRow& row) {
  return phase_class(row) == PhaseClass::zero;
}

// The codes of one of the four coded columns, the last value's kept: a
// column that holds one value over many rows (a uniform mesh's cell
// volume as the weight) is coded once.
class ColumnCoder {
 public:
  // The value's code, or no_short_decimal.
  std::uint32_t code(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (bits == last_bits_) return last_code_;
    last_bits_ = bits;
    last_code_ = encode_short_decimal(value);
    return last_code_;
  }

 private:
  std::uint64_t last_bits_ = 0;  // +0.0, whose code is known
  std::uint32_t last_code_ = encode_short_decimal(0.0);
};

struct RowCoder {
  ColumnCoder u, v, w, weight;
};

// The row of nine values at `values` (file order) into `row`: x, y, z and
// the phase class, and the codes of the rest when every one of them has
// one (true); otherwise the codes are left for mark_aside.
inline bool pack_row(const double* values, TableRow& row, RowCoder& coder) {
  row.x = values[0];
  row.y = values[1];
  row.z = values[2];
  const PhaseClass phase = phase_class_of(values[7]);
  row.codes[0] = static_cast<std::uint32_t>(phase) << 30;
  if (phase >= PhaseClass::zero) return false;
  const std::uint32_t u = coder.u.code(values[3]);
  const std::uint32_t v = coder.v.code(values[4]);
  const std::uint32_t w = coder.w.code(values[5]);
  const std::uint32_t weight = coder.weight.code(values[6]);
  // A code's top two bits are 0, no_short_decimal's are not.
  if (((u | v | w | weight) >> short_decimal_bits) != 0) return false;
  row.codes[0] |= u;
  row.codes[1] = v;
  row.codes[2] = w;
  row.codes[3] = weight;
  return true;
}

// Marks a row that pack_row could not code as kept at `place` of the side rows.
inline void mark_aside(TableRow& row, std::uint32_t place) {
  row.codes[1] = side_flag;
  row.codes[2] = place;
  row.codes[3] = 0;
}

inline SideRow side_row_of(const VectorRow& values) {
  return {values.u, values.v, values.w, values.weight, values.phase, values.area};
}

}  // namespace vof::gapfinder
