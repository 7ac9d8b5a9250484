#include "tools/generate/flow_profile.h"

#include <cmath>

namespace vof::generate {

Velocity flow_at(double above, RowRandom& random) {
  const double layer = 0.03;  // thickness of the shear layer
  const double near = std::exp(-(above / layer) * (above / layer));
  const double spread = 0.02 + 0.06 * near;  // fluctuations peak at the interface
  Velocity velocity;
  velocity.u = 0.6 + 0.4 * std::tanh(above / layer) + spread * random.noise();
  velocity.v = -0.08 * near + 0.5 * spread * random.noise();
  velocity.w = 0.1 * std::tanh(above / (2.0 * layer)) + 0.5 * spread * random.noise();
  return velocity;
}

}  // namespace vof::generate
