#pragma once

// The plain twin of the tree search: every piece, one after the other.

#include <cstdint>
#include <span>

#include "vof_distance/surface_piece.h"

namespace vof {

// The least squared distance, and in `nearest` the first piece at it
// (no_piece when there is none).
double nearest_distance_squared_plain(std::span<const SurfacePiece> pieces, const Point& p,
                                      std::uint32_t& nearest);

}  // namespace vof
