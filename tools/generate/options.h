#pragma once

// The generator's command line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/generate/field_model.h"
#include "tools/generate/shape_model.h"

namespace vof::generate {

enum class Mode { field, ensemble, input_to_sort, shape };

struct Options {
  Mode mode = Mode::field;
  std::optional<std::int64_t> rows;
  std::optional<Grid> grid;
  std::uint64_t seed = 1;
  bool shuffle = false;
  int line_bytes = 0;            // input-to-sort: pad data lines to this length (0: no padding)
  bool print_arguments = false;  // the suggested tool arguments on stdout
  bool help = false;
  bool version = false;
  std::string output;  // "-" is standard output
  // shape: the interface, its feature's width in cells, the grid, and where
  // the analytic signed distances go (empty: nowhere).
  std::optional<ShapeKind> shape;  // default: sphere
  int feature_cells = 0;
  bool stretch = false;
  std::string distances;
};

// The file name each mode writes by default: the name its reader expects.
std::string default_output(Mode mode);

// Throws ToolError with a message that names the problem.
Options parse_options(std::span<const std::string_view> args);

std::string usage();

// "vof-generate (vof-tools) VERSION", with its line break.
std::string version_line();

}  // namespace vof::generate
