#pragma once

// Where vof-profile's table goes: the file of -o, written beside it and
// renamed over it whole, or standard output.

#include <string>

#include "vof_profile/arguments.h"

namespace vof::profile {

// Throws ToolError when -o names one of the inputs, before anything is read.
void refuse_output_over_inputs(const Arguments& arguments);

// Throws ToolError when the table cannot be written whole.
void write_profile_table(const Arguments& arguments, const std::string& table);

}  // namespace vof::profile
