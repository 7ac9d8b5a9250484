#include "vof_profile/profile_run.h"

#include <cstdio>
#include <string_view>

#include "common/environment_settings.h"
#include "common/messages.h"
#include "common/number_argument.h"
#include "common/output_file.h"
#include "common/stage_timer.h"
#include "common/threads.h"
#include "common/tool_error.h"
#include "vof_profile/profile_accumulator.h"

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

void write_out(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw ToolError(describe_errno("cannot write", "standard output", errno));
  }
}

}  // namespace

Arguments parse_arguments(int argc, const char* const* argv) {
  Arguments arguments;
  int bin_options = 0;
  bool format_given = false;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (only_files || a == "-" || a.empty() || a[0] != '-') {
      arguments.inputs.emplace_back(a);
    } else if (a == "--") {
      only_files = true;
    } else if (a == "--edges") {
      ++bin_options;
      arguments.bins = parse_edge_range(option_value(argc, argv, i));
    } else if (a == "--edges-file") {
      ++bin_options;
      arguments.bins = read_edges_file(option_value(argc, argv, i));
    } else if (a == "--fixed") {
      ++bin_options;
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
  if (bin_options != 1) {
    usage_error(bin_options == 0 ? "no bins: give --edges, --edges-file or --fixed"
                                 : "give only one of --edges, --edges-file and --fixed");
  }
  if (arguments.inputs.empty()) arguments.inputs.emplace_back(default_ensemble_path);
  return arguments;
}

ProfileRun profile_inputs(std::span<const std::string> inputs, const ProfileBins& bins,
                          int threads) {
  ProfileAccumulator accumulator(bins);
  ProfileRun result;
  result.end = read_ensemble_inputs(
      inputs, threads, [&](std::span<const double> values) { accumulator.add_rows(values); });
  result.notes = ensemble_messages(inputs, result.end);
  result.profile = accumulator.finish();
  for (std::string& note : profile_notes(bins, result.profile))
    result.notes.push_back(std::move(note));
  return result;
}

Profile profile_rows(std::span<const double> values, const ProfileBins& bins, int) {
  ProfileAccumulator accumulator(bins);
  accumulator.add_rows(values.first(values.size() / ensemble_columns * ensemble_columns));
  return accumulator.finish();
}

ProfileRun profile_inputs_plain(std::span<const std::string> inputs, const ProfileBins& bins) {
  std::vector<double> values;
  ProfileRun result;
  result.end = read_ensemble_inputs_plain(inputs, [&](std::span<const double> row) {
    values.insert(values.end(), row.begin(), row.end());
  });
  result.notes = ensemble_messages(inputs, result.end);
  result.profile = profile_plain(bins, values);
  for (std::string& note : profile_notes(bins, result.profile))
    result.notes.push_back(std::move(note));
  return result;
}

int run(int argc, const char* const* argv, bool plain) {
  const std::string_view name = plain ? plain_program_name : program_name;
  if (answer_standard_option(argc, argv, program_text)) return 0;
  const Arguments arguments = parse_arguments(argc, argv);
  check_environment_settings();
  StageTimer timer;
  const int threads = configured_thread_count();
  if (arguments.output) {
    for (const std::string& input : arguments.inputs) {
      if (input != "-") refuse_writing_over_input(input, *arguments.output);
    }
  }
  const ProfileRun result = plain ? profile_inputs_plain(arguments.inputs, arguments.bins)
                                  : profile_inputs(arguments.inputs, arguments.bins, threads);
  timer.finish("read");
  for (const std::string& note : result.notes) print_message(name, note);
  const std::string table = plain ? format_table_plain(result.profile, arguments.format)
                                  : format_table(result.profile, arguments.format);
  if (arguments.output) {
    OutputFile file(*arguments.output, OutputFile::Mode::replace);
    file.write(table);
    file.commit();
  } else {
    write_out(table);
  }
  timer.finish("write");
  return 0;
}

}  // namespace vof::profile
