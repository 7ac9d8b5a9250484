#pragma once

// What every binding file of the compiled core (_voftools) shares: the
// caller's table as a strided view, the thread count, arrays that own the
// stages' memory, and the stages' errors as Python exceptions. Tables given
// by column name (DataFrames, structured arrays) are put in column order by
// the package's Python layer (voftools/_arguments.py) before they get here.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "python/stage_calls.h"

namespace vof::python_module {

// A caller's array-like as float64 values: a float64 array as it is (any
// strides), other real numbers converted; anything else is refused with a
// ValueError naming `name`. `columns` 0 takes any count; `layout` says the
// shape wanted ("(n, 9)"). The array keeps the memory of the view alive.
struct TableArgument {
  pybind11::array array;
  TableView view;
};
TableArgument table_argument(const pybind11::handle& object, std::size_t columns,
                             const std::string& name, const std::string& layout);

// The thread count for a call: `threads` when given (1 to 4096), else
// VOF_THREADS read now. Raises ValueError for either out of its rule.
int thread_count(const std::optional<long long>& threads);

// An array that owns `values` and frees them when it goes.
pybind11::array_t<double> owning_array(Values values, std::vector<pybind11::ssize_t> shape);

// Raises `type` with `message`, whose bytes (a file's name among them) are
// taken as the file system's encoding takes them.
[[noreturn]] void raise_python(PyObject* type, const char* message);

// The stages' errors as Python's, wherever a function of the module lets
// one through: a file that cannot be read or written (ToolError) is an
// OSError, a wrong argument (std::invalid_argument) a ValueError, each with
// the stage's message taken as raise_python takes it.
void register_error_translator();

// Runs `work` without the interpreter's lock (taken back before an error
// goes on to the translator).
template <class Work>
auto without_lock(Work&& work) {
  pybind11::gil_scoped_release release;
  return work();
}

}  // namespace vof::python_module
