/*
 * Creates the output unless the caller already has, writes and commits it, and turns a ToolError
 * on the way into a message and output_failure_status.
 */
#include "keyorder/output_in_place.h"

#include "common/messages.h"
#include "common/tool_error.h"
#include "keyorder/arguments.h"

namespace vof::keyorder {

int put_output_in_place(std::string_view program, std::optional<OutputFile>& file,
                        const std::function<void(OutputFile&)>& write_lines) {
  // This stands outside the try, so a failure to create the file goes on to the caller.
  if (!file) file.emplace(output_path, OutputFile::Mode::replace);
  OutputFile& out = *file;
  try {
    write_lines(out);
    out.commit();
  } catch (const ToolError& e) {
    print_message(program, e.what());
    return output_failure_status;
  }
  return 0;
}

int put_no_lines_in_place(std::string_view program) {
  std::optional<OutputFile> file;
  return put_output_in_place(program, file, [](OutputFile&) {});
}

}  // namespace vof::keyorder
