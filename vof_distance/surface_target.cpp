#include "vof_distance/surface_target.h"

#include "common/tool_error.h"

namespace vof::distance {

// ---------------------------------------------------------------------------
// The one place where the reconstructed-surface kernel plugs in. It is built
// apart (vof_distance/surface_distance.h, library vof_surface); until it is
// part of the build, `--to surface` is refused as a usage error (status 2)
// and touches no output. Where it is built, this body copies the x, y, z,
// weight and phase columns into a SurfaceColumns and returns
// surface_signed_distances(columns, threads); the sorting and the writing
// that follow are those of `--to cells`.
// ---------------------------------------------------------------------------
std::vector<double> surface_target_distances(const DistanceTable& /*table*/, int /*threads*/) {
  throw UsageError("--to surface is not built in");
}

}  // namespace vof::distance
