#pragma once

// Putting sorted-ascending in place of the output in one step: a failure
// while writing or closing it ends the run with output_failure_status,
// reported here rather than by run_main.

#include <functional>
#include <optional>
#include <string_view>

#include "common/output_file.h"

namespace vof::keyorder {

// Writes through `write_lines` into `file` (created here when it was not
// created before) and renames the result into place; returns the exit
// status, with the message under `program` on a failure.
int put_output_in_place(std::string_view program, std::optional<OutputFile>& file,
                        const std::function<void(OutputFile&)>& write_lines);

// An empty output, for a table without data lines.
int put_no_lines_in_place(std::string_view program);

}  // namespace vof::keyorder
