/*
 * Turns Python arguments into what the stages take, and their results and errors back into
 * Python's. A table passes through numpy into a strided view that travels with the array owning
 * its memory, and result blocks go the other way, handed to numpy with a capsule that frees them.
 * Error messages are decoded by one helper, used both for direct raises and by the translator.
 * Everything here touches Python objects, so the interpreter's lock must be held.
 */
#include "python/binding_support.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "common/tool_error.h"

namespace py = pybind11;

namespace vof::python_module {

TableArgument table_argument(const py::handle& object, std::size_t columns, const std::string& name,
                             const std::string& layout) {
  py::module_ numpy = py::module_::import("numpy");
  py::array array = numpy.attr("asarray")(object);
  // Floats and signed or unsigned integers pass; booleans, complex numbers and objects are
  // refused, even where numpy could cast them.
  const char kind = array.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::value_error(name + ": expected real numbers, got values of type " +
                          py::str(array.dtype()).cast<std::string>());
  }
  // An array that is already float64 is not copied, whatever its strides; float32 or integers get
  // a new float64 array here.
  if (!py::array_t<double>::check_(array)) {
    array = array.attr("astype")(py::dtype::of<double>());
  }
  // The dimension count is tested first, so a flat array is never asked for its second extent.
  const bool shaped =
      array.ndim() == 2 && (columns == 0 || array.shape(1) == static_cast<py::ssize_t>(columns));
  if (!shaped) {
    std::string shape = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
      shape += (d > 0 ? ", " : "") + std::to_string(array.shape(d));
    }
    // Shapes are spelled as Python spells tuples: a flat array of 7 values gives "(7,)".
    shape += array.ndim() == 1 ? ",)" : ")";
    throw py::value_error(name + ": expected an array of shape " + layout + ", got shape " + shape);
  }
  TableView view;
  view.data = static_cast<const char*>(array.data());
  view.rows = static_cast<std::size_t>(array.shape(0));
  view.columns = static_cast<std::size_t>(array.shape(1));
  view.row_stride = array.strides(0);
  view.column_stride = array.strides(1);
  // Moving the array hands over the reference, not the buffer, so the view's pointer stays good.
  return {std::move(array), view};
}

int thread_count(const std::optional<long long>& threads) {
  if (!threads) {
    try {
      return default_thread_count();
    } catch (const std::invalid_argument& e) {
      // The message quotes the environment variable's bytes, which need not be UTF-8, hence
      // raise_python rather than py::value_error.
      raise_python(PyExc_ValueError, e.what());
    }
  }
  if (*threads <= 0 || *threads > 4096) {
    throw py::value_error("threads: expected a positive whole number (at most 4096), got " +
                          std::to_string(*threads));
  }
  return static_cast<int>(*threads);
}

py::array_t<double> owning_array(Values values, std::vector<py::ssize_t> shape) {
  double* data = values.release();
  // From here the capsule is the block's owner; given as the array's base, it makes numpy refer to
  // the values instead of copying them.
  py::capsule owner(data, [](void* p) { FreeValues()(static_cast<double*>(p)); });
  return py::array_t<double>(std::move(shape), data, owner);
}

namespace {

// Sets the interpreter's error to `type` with `message` (or, when the bytes
// cannot be decoded, to the decoding's own error).
void set_python_error(PyObject* type, const char* message) {
  PyObject* text = PyUnicode_DecodeFSDefault(message);
  if (text != nullptr) {
    PyErr_SetObject(type, text);
    Py_DECREF(text);
  }
}

}  // namespace

void raise_python(PyObject* type, const char* message) {
  set_python_error(type, message);
  // The exception picks up the error just set in the interpreter, so the two steps must stay in
  // this order.
  throw py::error_already_set();
}

void register_error_translator() {
  // Local to this module: another extension's errors of these types keep
  // their own translation.
  py::register_local_exception_translator([](std::exception_ptr error) {
    // An exception of another type leaves this function again, and pybind11 offers it to the next
    // translator.
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::invalid_argument& e) {
      set_python_error(PyExc_ValueError, e.what());
    } catch (const ToolError& e) {
      set_python_error(PyExc_OSError, e.what());
    }
  });
}

}  // namespace vof::python_module
