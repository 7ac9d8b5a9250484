#pragma once

// Stage 3's reading, the plain form (ensemble_inputs.h).

#include <span>
#include <string>

#include "common/table_reader_stream.h"
#include "vof_profile/ensemble_end.h"

namespace vof::profile {

// The plain form: every input's text read whole, the texts joined with a
// line break between them, and the joined text read one fscanf("%lf") at a
// time (PlainValueReader).
EnsembleEnd read_ensemble_inputs_plain(std::span<const std::string> paths, const RowSink& sink);

}  // namespace vof::profile
