#pragma once

// voftools.distance: vof-distance's stages on an array in memory.

#include <pybind11/pybind11.h>

namespace vof::python_module {

void register_distance(pybind11::module_& module);

}  // namespace vof::python_module
