/*
 * Turns the command line into a checked Options record, or throws ToolError with a message for the
 * user. The first argument picks the mode, one pass over the rest fills the fields, then the
 * default file name is put in and the combination is checked against the mode. A request for help
 * or the version returns before those checks, so the caller must look at these two flags first.
 */
#include "tools/generate/options.h"

#include <charconv>

#include "common/standard_options.h"
#include "common/tool_error.h"
#include "tools/generate/sort_table_model.h"

namespace vof::generate {

namespace {

// The whole text must be the number: from_chars skips no spaces and takes no plus sign, and a
// minus passes for signed types only, so a seed of -1 is refused. The type sets the range.
template <typename Integer>
Integer parse_whole(std::string_view text, std::string_view option) {
  Integer value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The error code catches empty text, text without a leading number and overflow; the end check
  // catches a tail, as in 10k, where parsing stops after 10.
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw ToolError(std::string(option) + " needs a whole number, not '" + std::string(text) + "'");
  }
  return value;
}

// "NXxNYxNZ", for example "216x215x215".
Grid parse_grid(std::string_view text) {
  std::int64_t sizes[3] = {0, 0, 0};
  for (int axis = 0; axis < 3; ++axis) {
    // For 216x215x215 the first cut is at 3, and dropping four characters leaves 215x215. The last
    // axis takes all that remains, so a fourth size fails in parse_whole on its x.
    const std::size_t cut = axis < 2 ? text.find('x') : text.size();
    if (cut == std::string_view::npos)
      throw ToolError("--grid needs NXxNYxNZ, for example 100x100x100");
    sizes[axis] = parse_whole<std::int64_t>(text.substr(0, cut), "--grid");
    text.remove_prefix(axis < 2 ? cut + 1 : cut);
  }
  return Grid{sizes[0], sizes[1], sizes[2]};
}

// A padded line must still fit the sorter's line buffer whole.
int parse_line_bytes(std::string_view text) {
  const int bytes = parse_whole<int>(text, "--line-bytes");
  // Zero is refused because line_bytes = 0 stands for no padding, and check_sizes takes a nonzero
  // value to mean the option was given.
  if (bytes < 1 || bytes > longest_sort_line) {
    throw ToolError("--line-bytes must be from 1 to " + std::to_string(longest_sort_line));
  }
  return bytes;
}

Mode parse_mode(std::string_view text) {
  if (text == "field") return Mode::field;
  if (text == "ensemble") return Mode::ensemble;
  if (text == "input-to-sort") return Mode::input_to_sort;
  if (text == "shape") return Mode::shape;
  throw ToolError("unknown mode '" + std::string(text) +
                  "' (field, ensemble, input-to-sort or shape)");
}

// The shape grids have 4 * N cells a side: N = 100 makes 64 million rows.
constexpr int most_feature_cells = 100;

// An option counts as given when its field has left its default. A new shape option needs a test
// in the first branch too, or the other modes would silently accept it.
void check_shape(const Options& options) {
  if (options.mode != Mode::shape) {
    if (options.shape || options.feature_cells != 0 || options.stretch ||
        !options.distances.empty()) {
      throw ToolError("--shape, --cells, --stretch and --distances are for shape samples only");
    }
    return;
  }
  if (options.rows || options.grid) throw ToolError("shape takes --cells N, not --rows or --grid");
  // A missing --cells leaves 0 here, so the lower bound catches that as well.
  if (options.feature_cells < 1 || options.feature_cells > most_feature_cells) {
    throw ToolError("shape needs --cells N, from 1 to " + std::to_string(most_feature_cells));
  }
  if (options.shuffle) throw ToolError("shape samples are written in grid order (no --shuffle)");
  // The default name is already filled in, so --distances input is refused even without --output.
  if (!options.distances.empty() && options.distances == options.output) {
    throw ToolError("--distances needs a file other than the sample's");
  }
}

// Shape requests are settled first and return, because the row and grid rules below would refuse
// them.
void check_sizes(const Options& options) {
  check_shape(options);
  if (options.mode == Mode::shape) {
    if (options.line_bytes != 0 || options.print_arguments) {
      throw ToolError("--line-bytes and --print-arguments are not for shape samples");
    }
    return;
  }
  if (options.mode == Mode::field) {
    // Equal means both or neither; a field request needs exactly one source for its size.
    if (options.rows.has_value() == options.grid.has_value()) {
      throw ToolError("field needs either --rows N or --grid NXxNYxNZ");
    }
  } else if (!options.rows || options.grid) {
    throw ToolError("this mode needs --rows N (and no --grid)");
  }
  if (options.rows && *options.rows < 1) throw ToolError("--rows must be positive");
  if (options.line_bytes != 0 && options.mode != Mode::input_to_sort) {
    throw ToolError("--line-bytes is for input-to-sort tables only");
  }
  if (options.print_arguments && options.mode != Mode::field) {
    throw ToolError("--print-arguments is for field samples only");
  }
  if (options.print_arguments && options.output == "-") {
    throw ToolError("--print-arguments writes to standard output, so the rows need --output FILE");
  }
}

}  // namespace

std::string default_output(Mode mode) {
  switch (mode) {
    case Mode::field:
      return "input";
    case Mode::ensemble:
      return "ensemble";
    case Mode::shape:
      return "input";
    case Mode::input_to_sort:
      break;
  }
  return "input-to-sort";
}

// Options may come in any order after the mode, and a repeated one overrides the earlier value.
// --version counts only as the sole argument; elsewhere it is refused as an unknown mode or
// option.
Options parse_options(std::span<const std::string_view> args) {
  Options options;
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
    options.help = true;
    return options;
  }
  if (args.size() == 1 && args[0] == "--version") {
    options.version = true;
    return options;
  }
  if (args.empty()) throw ToolError("missing mode\n" + usage());
  options.mode = parse_mode(args[0]);
  bool output_given = false;
  for (std::size_t a = 1; a < args.size(); ++a) {
    const std::string_view option = args[a];
    // Moves the shared index on, so the loop's own step passes over the value: with field --rows
    // 500, a is 1 at --rows, 2 after the call and 3 on the next round.
    auto value = [&]() -> std::string_view {
      if (a + 1 >= args.size()) throw ToolError(std::string(option) + " needs a value");
      return args[++a];
    };
    if (option == "--rows") {
      options.rows = parse_whole<std::int64_t>(value(), option);
    } else if (option == "--grid") {
      options.grid = parse_grid(value());
    } else if (option == "--seed") {
      options.seed = parse_whole<std::uint64_t>(value(), option);
    } else if (option == "--output" || option == "-o") {
      options.output = std::string(value());
      output_given = true;
    } else if (option == "--line-bytes") {
      options.line_bytes = parse_line_bytes(value());
    } else if (option == "--shape") {
      options.shape = parse_shape_kind(value());
    } else if (option == "--cells") {
      options.feature_cells = parse_whole<int>(value(), option);
    } else if (option == "--stretch") {
      options.stretch = true;
    } else if (option == "--distances") {
      options.distances = std::string(value());
    } else if (option == "--shuffle") {
      options.shuffle = true;
    } else if (option == "--print-arguments") {
      options.print_arguments = true;
    } else if (option == "-h" || option == "--help") {
      options.help = true;
    } else {
      throw ToolError("unknown option '" + std::string(option) + "'\n" + usage());
    }
  }
  // Help skips the checks, so shape --help works although --cells is missing.
  if (options.help) return options;
  // Must come before check_sizes, which compares the output name with --distances and with -.
  if (!output_given) options.output = default_output(options.mode);
  check_sizes(options);
  return options;
}

// Also appended to the errors for a missing mode and an unknown option. The default names and the
// factor 4 are repeated by hand, so keep them in step with default_output and shape_sample.
std::string usage() {
  return "usage: vof-generate field (--rows N | --grid NXxNYxNZ) [--seed S] [--shuffle]\n"
         "                          [--output FILE] [--print-arguments]\n"
         "       vof-generate ensemble --rows N [--seed S] [--shuffle] [--output FILE]\n"
         "       vof-generate input-to-sort --rows N [--seed S] [--shuffle] [--output FILE]\n"
         "                                  [--line-bytes B]\n"
         "       vof-generate shape [--shape plane|sphere|wave] --cells N [--stretch]\n"
         "                          [--output FILE] [--distances FILE]\n"
         "Writes a sample to FILE (default: input, ensemble or input-to-sort; - for stdout).\n"
         "field also reports the matching gapfinder.out and bandprofile.out arguments on\n"
         "stderr; --print-arguments prints them on stdout as\n"
         "Z_SPACING MAX_DISTANCE HALF_WIDTH DISTANCE_SCALE.\n"
         "--line-bytes pads every shorter data line of input-to-sort to B bytes with a\n"
         "trailing word of letters, for tables as wide as the ones to be sorted.\n"
         "shape writes a field with a known interface (a tilted plane, a sphere, the\n"
         "default, or a sine wave) whose feature (radius, quarter wavelength) is N cells\n"
         "across, on a grid of 4N cells a side (--stretch: cell widths swinging by up to\n"
         "a fifth between neighbours), with phase 2f - 1 from each cell's exact volume\n"
         "fraction f; --distances writes every row's analytic signed distance, one a line.\n"
         "--help (or -h) prints this text, --version the version.\n";
}

std::string version_line() {
  return "vof-generate (vof-tools) " + std::string(vof_tools_version) + "\n";
}

}  // namespace vof::generate
