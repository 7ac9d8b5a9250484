#include "gapfinder/gapfinder_run.h"

#include "common/environment_settings.h"
#include "common/input_file.h"
#include "common/output_file.h"
#include "common/reading_report.h"
#include "common/threads.h"
#include "gapfinder/arguments.h"
#include "gapfinder/pipeline.h"
#include "gapfinder/progress_lines.h"

namespace vof::gapfinder {

namespace {

// What the program tells between the stages: progress lines on standard
// output, the reading's and the selection's words on standard error, and
// the area file once the bands give its numbers.
class ProgramReports final : public StageReports {
 public:
  explicit ProgramReports(OutputFile& area_file) : area_file_(area_file) {}

  void read(const TableEnd& end) override {
    report_reading_end(program_name, "input", end, input_columns);
  }
  void cutoffs(const Cutoffs& cutoffs) override {
    print_cutoffs(cutoffs.y_cutoff, cutoffs.x_cutoff);
  }
  void bands(const Cutoffs& cutoffs, std::int64_t row_count, const Bands& bands) override {
    area_file_.write(area_text(cutoffs.x_cutoff, bands.area_total));
    print_vector_counts(row_count, bands.vof_count);
    report_selection(program_name,
                     selection_word(cutoffs.interface_rows, row_count, bands.vof_count,
                                    cutoffs.y_cutoff, cutoffs.x_cutoff));
  }
  void distances(std::int64_t row_count) override { print_distance_count(row_count); }

 private:
  OutputFile& area_file_;
};

}  // namespace

int run(int argc, const char* const* argv) {
  if (answer_standard_option(argc, argv, program_text)) return 0;
  const auto arguments = parse_arguments(argc, argv);
  if (!arguments) return report_argument_count(program_name);
  check_environment_settings();
  const PipelineOptions options{arguments->z_spacing, arguments->max_distance,
                                configured_thread_count()};

  // The input is opened first, so that a missing one leaves the outputs
  // alone. Both outputs are written beside their places and put in place
  // together at the end, so a run that fails at any step leaves the results
  // of the last run as they were.
  InputFile input("input");
  refuse_writing_over_input("input", "output");
  refuse_writing_over_input("input", "_Area_ULeye");
  OutputFile output("output", OutputFile::Mode::replace);
  OutputFile area_file("_Area_ULeye", OutputFile::Mode::replace);

  ProgramReports reports(area_file);
  run_pipeline(&input, options, RequestedOutputs{&output, {}}, &reports);
  output.finish();
  area_file.finish();
  output.commit();
  area_file.commit();
  return 0;
}

}  // namespace vof::gapfinder
