#pragma once

// The velocity of the samples as a function of the signed distance to the
// interface: a shear layer (fast gas above, slow liquid below) whose
// fluctuations peak at the interface, so that interface-conditioned means
// and RMS deviations have a recognisable shape.

#include "tools/generate/splitmix64.h"

namespace vof::generate {

struct Velocity {
  double u;
  double v;
  double w;
};

// `above` is the distance to the interface, positive on the gas side.
Velocity flow_at(double above, RowRandom& random);

}  // namespace vof::generate
