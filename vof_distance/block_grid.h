#pragma once

// The grid that the block searches put a work item's rows in, so that the
// rows of one cell, close together, share one look at a tree: cells of
// about the same side on every axis that the rows spread along, about
// `rows_per_block` rows to a cell. Where a row falls changes only which
// rows share a look, never a row's result.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "vof_distance/nearest_tree.h"

namespace vof::distance {

struct BlockGrid {
  std::uint32_t cells[3] = {1, 1, 1};
  double scale[3] = {0, 0, 0};  // from a coordinate to its cell
  double low[3] = {0, 0, 0};

  // An axis narrower than the side gets one cell, and the side is then
  // chosen again for the others.
  // box_low and box_high: three coordinates each.
  BlockGrid(const double* box_low, const double* box_high, std::size_t count,
            double rows_per_block) {
    double extent[3];
    bool spread[3];
    for (int a = 0; a < 3; ++a) {
      low[a] = box_low[a];
      extent[a] = box_high[a] - box_low[a];
      spread[a] = extent[a] > 0 && std::isfinite(extent[a]);
    }
    const double blocks = std::max(1.0, static_cast<double>(count) / rows_per_block);
    double side = 0;
    for (int pass = 0; pass < 3; ++pass) {
      double volume = 1;
      int axes = 0;
      for (int a = 0; a < 3; ++a) {
        if (spread[a]) {
          volume *= extent[a];
          ++axes;
        }
      }
      if (axes == 0) return;
      side = std::pow(volume / blocks, 1.0 / axes);
      bool narrow = false;
      for (int a = 0; a < 3; ++a) {
        if (spread[a] && !(extent[a] >= side)) {
          spread[a] = false;
          narrow = true;
        }
      }
      if (!narrow) break;
    }
    for (int a = 0; a < 3; ++a) {
      if (!spread[a]) continue;
      const double n = std::clamp(std::ceil(extent[a] / side), 1.0, blocks);
      if (!std::isfinite(n)) continue;
      cells[a] = static_cast<std::uint32_t>(n);
      scale[a] = n / extent[a];
    }
  }

  std::uint32_t count() const { return cells[0] * cells[1] * cells[2]; }

  std::uint32_t cell_of(double x, double y, double z) const {
    const double c[3] = {x, y, z};
    std::uint32_t index[3];
    for (int a = 0; a < 3; ++a) {
      const double t = (c[a] - low[a]) * scale[a];
      index[a] = t > 0 ? std::min(cells[a] - 1, static_cast<std::uint32_t>(t)) : 0;
    }
    return index[0] + cells[0] * (index[1] + cells[1] * index[2]);
  }
};

// Whether every point lies beyond `cap` from every row of `box`, from the
// smallest computed squared distance `d2` from its centre `c`: a point's
// exact distance from a row is at least its exact distance from c less the
// row's, at most the box's half extents summed. The relative margins cover
// every rounding of d2, of the square root and of the sums; out of the
// normal range they do not hold, and the answer is no.
inline bool block_is_far(const Box& box, const Point& c, double d2, double cap) {
  if (!(d2 >= 1e-290 && d2 <= 1e290 && cap <= 1e290)) return false;
  const double reach = std::max(box.high[0] - c.x, c.x - box.low[0]) +
                       std::max(box.high[1] - c.y, c.y - box.low[1]) +
                       std::max(box.high[2] - c.z, c.z - box.low[2]);
  const double low = std::sqrt(d2) * (1 - 1e-12) - reach * (1 + 1e-12);
  return low > 0 && low * low * (1 - 1e-12) >= cap;
}

// A squared distance from the centre beyond which block_is_far holds.
inline double far_centre_cap(const Box& box, const Point& c, double cap) {
  const double reach = std::max(box.high[0] - c.x, c.x - box.low[0]) +
                       std::max(box.high[1] - c.y, c.y - box.low[1]) +
                       std::max(box.high[2] - c.z, c.z - box.low[2]);
  const double distance = (std::sqrt(cap) + reach) * (1 + 1e-10);
  return distance * distance * (1 + 1e-10);
}

}  // namespace vof::distance
