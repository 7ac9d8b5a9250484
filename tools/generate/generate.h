#pragma once

// The generator's stages: how many rows a request makes, writing the
// sample, and the suggested arguments of the tools that read it.

#include <cstdint>
#include <string>

#include "tools/generate/field_model.h"
#include "tools/generate/options.h"
#include "tools/generate/shape_model.h"
#include "tools/generate/text_sink.h"

namespace vof::generate {

// The grid of a field request (from --grid or from --rows).
Grid field_grid(const Options& options);

// The sample of a shape request.
ShapeSample requested_shape(const Options& options);

// Data rows the request writes (the header of input-to-sort not counted).
std::uint64_t data_rows(const Options& options);

// Writes the whole sample to the sink, on `threads` threads.
void write_sample(const Options& options, TextSink& sink, int threads);

// "Z_SPACING MAX_DISTANCE HALF_WIDTH DISTANCE_SCALE", nine significant digits.
std::string arguments_line(const FieldArguments& arguments);

// The one-paragraph report on standard error after a sample is written.
std::string summary(const Options& options);

int run(int argc, char** argv);

}  // namespace vof::generate
