#pragma once

// Vector tables as text, generated fields and the expected progress lines,
// for the end-to-end tests that run the built gapfinder programs in scratch
// directories.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace vof::gapfinder::testing {

using test_support::RunResult;
using test_support::ScratchDir;

// One input row: x, y, z, u, v, w, weight, phase, area.
struct InputRow {
  double x, y, z, u, v, w, weight, phase, area;
};

// Exact text of a value ("%.17g" reads back to the same bits; NaN and the
// infinities as the reader takes them).
inline std::string exact_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

inline std::string table_text(const std::vector<InputRow>& rows) {
  std::string text;
  for (const InputRow& r : rows) {
    for (double v : {r.x, r.y, r.z, r.u, r.v, r.w, r.weight, r.phase, r.area}) {
      text += exact_text(v);
      text += ' ';
    }
    text += '\n';
  }
  return text;
}

// Writes a generated field of about `rows` rows as `name` in the scratch
// directory and returns the number of rows written.
inline long long generate_field(const ScratchDir& scratch, long long rows, int seed, bool shuffled,
                                const std::string& name = "input") {
  std::vector<std::string> arguments = {"field", "--rows", std::to_string(rows), "--seed",
                                        std::to_string(seed)};
  if (shuffled) arguments.push_back("--shuffle");
  arguments.insert(arguments.end(), {"--output", scratch.file(name).string()});
  const RunResult generated = scratch.run("vof-generate", arguments);
  if (generated.status != 0) return -1;
  // "vof-generate: wrote N rows ..."
  const auto at = generated.err.find("wrote ");
  return at == std::string::npos ? -1 : std::atoll(generated.err.c_str() + at + 6);
}

inline constexpr const char* fast_program = "gapfinder.out";
inline constexpr const char* plain_program = "gapfinder-plain";

// The standard output of a complete run.
inline std::string progress_text(const std::string& y_cutoff, const std::string& x_cutoff,
                                 long long rows, long long vof) {
  return "yCutoff: " + y_cutoff + "\nxCutoff: " + x_cutoff +
         "\n\nNumber of All Vectors: " + std::to_string(rows) +
         "\nNumber of VOF vectors: " + std::to_string(vof) + "\n\nNearest Distances to VOF for " +
         std::to_string(rows) + " Vectors Found\n\n";
}

}  // namespace vof::gapfinder::testing
