#include "gapfinder/quick_sort.h"

#include <stdexcept>
#include <string>

#include "common/record_sort_plain.h"

namespace vof::gapfinder {

namespace {

// A key reader per column, chosen once per sort, so the scans read the
// member directly.
template <double VectorRow::*Member>
struct MemberKey {
  double operator()(const VectorRow& row) const { return row.*Member; }
};

template <double VectorRow::*Member>
void sort_on(VectorRow* rows, std::int64_t count) {
  record_quick_sort_plain(rows, count, MemberKey<Member>{});
}

}  // namespace

void quick_sort(int column, VectorRow* rows, std::int64_t count) {
  switch (column) {
    case 0:
      return sort_on<&VectorRow::x>(rows, count);
    case 1:
      return sort_on<&VectorRow::y>(rows, count);
    case 2:
      return sort_on<&VectorRow::z>(rows, count);
    case 3:
      return sort_on<&VectorRow::u>(rows, count);
    case 4:
      return sort_on<&VectorRow::v>(rows, count);
    case 5:
      return sort_on<&VectorRow::w>(rows, count);
    case 6:
      return sort_on<&VectorRow::weight>(rows, count);
    case 7:
      return sort_on<&VectorRow::phase>(rows, count);
    case 8:
      return sort_on<&VectorRow::area>(rows, count);
    case 9:
      return sort_on<&VectorRow::distance>(rows, count);
    default:
      throw std::out_of_range("quick_sort: no column " + std::to_string(column) +
                              " in a row of the table (columns 0 to 9)");
  }
}

}  // namespace vof::gapfinder
