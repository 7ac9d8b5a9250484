/*
 * Turns a column number known only at run time into a sort built for that one member: the switch
 * picks a pointer to member, sort_on wraps it in a stateless key reader, and the shared record
 * quicksort reorders the rows in place by what that reader returns.
 */
#include "gapfinder/quick_sort.h"

#include <stdexcept>
#include <string>

#include "common/record_sort_plain.h"

namespace vof::gapfinder {

namespace {

// A key reader per column, chosen once per sort, so the scans read the
// member directly.
template <double PlainRow::*Member>
struct MemberKey {
  double operator()(const PlainRow& row) const { return row.*Member; }
};

template <double PlainRow::*Member>
void sort_on(PlainRow* rows, std::int64_t count) {
  record_quick_sort_plain(rows, count, MemberKey<Member>{});
}

}  // namespace

void quick_sort(int column, PlainRow* rows, std::int64_t count) {
  switch (column) {
    case 0:
      return sort_on<&PlainRow::x>(rows, count);
    case 1:
      return sort_on<&PlainRow::y>(rows, count);
    case 2:
      return sort_on<&PlainRow::z>(rows, count);
    case 3:
      return sort_on<&PlainRow::u>(rows, count);
    case 4:
      return sort_on<&PlainRow::v>(rows, count);
    case 5:
      return sort_on<&PlainRow::w>(rows, count);
    case 6:
      return sort_on<&PlainRow::weight>(rows, count);
    case 7:
      return sort_on<&PlainRow::phase>(rows, count);
    case 8:
      return sort_on<&PlainRow::area>(rows, count);
    case 9:
      return sort_on<&PlainRow::distance>(rows, count);
    // Reached before any row is touched, so a column such as -1 or 10 throws with the table
    // unchanged.
    default:
      throw std::out_of_range("quick_sort: no column " + std::to_string(column) +
                              " in a row of the table (columns 0 to 9)");
  }
}

}  // namespace vof::gapfinder
