/*
 * Measures every piece in turn, using no tree and no margin, so the result rests on
 * piece_distance_squared alone.
 */
#include "vof_distance/surface_search_plain.h"

#include <limits>

#include "vof_distance/surface_search.h"

namespace vof {

double nearest_distance_squared_plain(std::span<const SurfacePiece> pieces, const Point& p,
                                      std::uint32_t& nearest) {
  double best = std::numeric_limits<double>::infinity();
  nearest = no_piece;
  for (std::uint32_t k = 0; k < pieces.size(); ++k) {
    const double d = piece_distance_squared(pieces[k], p);
    // Strictly less, so the earliest of equally near pieces stays.
    if (d < best) {
      best = d;
      nearest = k;
    }
  }
  return best;
}

}  // namespace vof
