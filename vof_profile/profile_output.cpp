/*
 * Delivers the finished table, to the file of -o or to standard output, and refuses beforehand an
 * -o that names an input, which replacing the file would destroy.
 */
#include "vof_profile/profile_output.h"

#include <cerrno>
#include <cstdio>

#include "common/output_file.h"
#include "common/tool_error.h"

namespace vof::profile {

namespace {

void write_out(const std::string& text) {
  // stdio buffers, so a failed write may show only at the flush; both are checked.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw ToolError(describe_errno("cannot write", "standard output", errno));
  }
}

}  // namespace

void refuse_output_over_inputs(const Arguments& arguments) {
  if (!arguments.output) return;
  for (const std::string& input : arguments.inputs) {
    if (input != "-") refuse_writing_over_input(input, *arguments.output);
  }
}

void write_profile_table(const Arguments& arguments, const std::string& table) {
  if (arguments.output) {
    OutputFile file(*arguments.output, OutputFile::Mode::replace);
    file.write(table);
    file.commit();
  } else {
    write_out(table);
  }
}

}  // namespace vof::profile
