/*
 * Turns the command line into one Arguments value in a single pass, left to right. Options that
 * take values move the loop's index past them, so the loop next sees the argument after the last
 * value. Rules that need the whole line, exactly one choice of bins and at least one input, are
 * checked after the loop.
 */
#include "vof_profile/arguments.h"

#include <string_view>

#include "common/messages.h"
#include "common/number_argument.h"
#include "common/tool_error.h"

namespace vof::profile {

namespace {

[[noreturn]] void usage_error(const std::string& message) {
  throw UsageError(message, std::string(usage_text));
}

// The value after option `argv[i]`, moving i on to it.
const char* option_value(int argc, const char* const* argv, int& i) {
  if (i + 1 >= argc) usage_error(std::string(argv[i]) + " needs a value");
  return argv[++i];
}

}  // namespace

Arguments parse_arguments(int argc, const char* const* argv) {
  Arguments arguments;
  int bin_options = 0;
  bool format_given = false;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // A lone "-" counts as an input, and so does everything after "--". The empty test must come
    // before a[0] is read.
    if (only_files || a == "-" || a.empty() || a[0] != '-') {
      arguments.inputs.emplace_back(a);
    } else if (a == "--") {
      only_files = true;
    } else if (a == "--edges") {
      // Counted rather than flagged, so the same option given twice is refused like two different
      // ones.
      ++bin_options;
      arguments.bins = parse_edge_range(option_value(argc, argv, i));
    } else if (a == "--edges-file") {
      ++bin_options;
      arguments.bins = read_edges_file(option_value(argc, argv, i));
    } else if (a == "--fixed") {
      ++bin_options;
      // Two statements fix the order: with "--fixed 5 2", 5 is the half width and 2 the scale. As
      // arguments of one call they could be read in either order.
      const char* half_width = option_value(argc, argv, i);
      const char* scale = option_value(argc, argv, i);
      arguments.bins = fixed_profile_bins(number_argument("HALF_WIDTH", half_width, usage_text),
                                          number_argument("SCALE", scale, usage_text));
    } else if (a == "-o") {
      if (arguments.output) usage_error("-o given twice");
      arguments.output = option_value(argc, argv, i);
      if (arguments.output->empty()) usage_error("-o needs a file name");
    } else if (a == "--format") {
      if (format_given) usage_error("--format given twice");
      format_given = true;
      const std::string_view f = option_value(argc, argv, i);
      if (f == "tsv") {
        arguments.format = TableFormat::tsv;
      } else if (f == "csv") {
        arguments.format = TableFormat::csv;
      } else {
        usage_error("--format takes tsv or csv, not " + in_quotes(f));
      }
    } else {
      usage_error("unknown option " + in_quotes(a));
    }
  }
  // Without this check, a line with no bin option would return default-constructed bins.
  if (bin_options != 1) {
    usage_error(bin_options == 0 ? "no bins: give --edges, --edges-file or --fixed"
                                 : "give only one of --edges, --edges-file and --fixed");
  }
  if (arguments.inputs.empty()) arguments.inputs.emplace_back(default_ensemble_path);
  return arguments;
}

}  // namespace vof::profile
