#include "tools/generate/ensemble_model.h"

#include <cmath>

#include "tools/generate/flow_profile.h"
#include "tools/generate/splitmix64.h"
#include "tools/generate/text_number.h"

namespace vof::generate {

EnsembleRow ensemble_row(std::uint64_t count, std::uint64_t seed, std::uint64_t index) {
  RowRandom random(seed, index);
  // Row i lies in the i-th of `count` equal slices of the range, so the
  // distances ascend whatever the random offsets within the slices.
  const double position =
      (static_cast<double>(index) + random.uniform()) / static_cast<double>(count);
  double distance = ensemble_reach * (2.0 * position - 1.0);
  if (std::fabs(distance) < 0.01 * ensemble_reach) distance = 0.0;
  EnsembleRow row;
  // Positive distances lie in the liquid, below the interface.
  const Velocity velocity = flow_at(-distance, random);
  row.u = velocity.u;
  row.v = velocity.v;
  row.w = velocity.w;
  row.weight = 1e-6 * (0.5 + random.uniform());
  row.distance = distance;
  return row;
}

void append_ensemble_line(std::string& out, const EnsembleRow& row) {
  append_g(out, row.u);
  out += ' ';
  append_g(out, row.v);
  out += ' ';
  append_g(out, row.w);
  out += ' ';
  append_g(out, row.weight);
  out += ' ';
  append_g(out, row.distance);
  out += '\n';
}

}  // namespace vof::generate
