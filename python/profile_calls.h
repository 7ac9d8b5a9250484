#pragma once

// voftools.profile: vof-profile's pipeline on an array.

#include <pybind11/pybind11.h>

namespace vof::python_module {

void register_profile(pybind11::module_& m);

}  // namespace vof::python_module
