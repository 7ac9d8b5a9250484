// The plain distance file: one fprintf per near row, in table order.

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "common/tool_error.h"
#include "gapfinder/write.h"

namespace vof::gapfinder {

void write_distance_file_plain(std::FILE* file, std::span<const PlainRow> rows,
                               double max_distance) {
  for (const PlainRow& row : rows) {
    if (!(max_distance >= std::abs(row.distance))) continue;
    if (std::fprintf(file, "%g %g %g %g %g\n", row.u, row.v, row.w, row.weight, row.distance) < 0) {
      throw ToolError(describe_errno("cannot write", "output", errno));
    }
  }
}

}  // namespace vof::gapfinder
