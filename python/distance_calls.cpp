// voftools.distance(table, max_distance, to="cells", threads=None): the
// pipeline that vof-distance runs (compute_distances), on the caller's
// array read in place through its strides, every row's distance asked for.

#include "python/distance_calls.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/threads.h"
#include "common/tool_error.h"
#include "vof_distance/distance_pipeline.h"

namespace py = pybind11;

namespace vof::python_module {

namespace {

using distance::DistanceResult;
using distance::DistanceTable;

struct PyDistanceResult {
  py::array_t<double> near;
  py::array_t<double> distance;
  std::int64_t row_count;
  std::int64_t vof_count;
  std::int64_t nan_phase_count;
  double area_total;
};

// The caller's array-like as float64 values (converted when it holds other
// real numbers), shaped (n, 9); the returned array keeps the memory alive.
std::pair<py::array, DistanceTable> table_of(const py::object& object) {
  py::array array = py::module_::import("numpy").attr("asarray")(object);
  const char kind = array.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::value_error("table: expected real numbers, got values of type " +
                          py::str(array.dtype()).cast<std::string>());
  }
  if (!py::array_t<double>::check_(array)) array = array.attr("astype")(py::dtype::of<double>());
  if (array.ndim() != 2 || array.shape(1) != distance::input_columns) {
    throw py::value_error(
        "table: expected an array of shape (n, 9) (x y z u v w weight phase "
        "area), got " +
        py::str(py::tuple(array.attr("shape"))).cast<std::string>());
  }
  DistanceTable view;
  view.data = static_cast<const char*>(array.data());
  view.rows = static_cast<std::size_t>(array.shape(0));
  view.row_stride = array.strides(0);
  view.column_stride = array.strides(1);
  return {std::move(array), view};
}

distance::Target target_of(const std::string& to) {
  if (to == "cells") return distance::Target::cells;
  if (to == "surface") return distance::Target::surface;
  throw py::value_error("to: expected \"cells\" or \"surface\", got \"" + to + "\"");
}

int threads_of(const std::optional<long long>& threads) {
  if (!threads) return configured_thread_count();
  if (*threads <= 0 || *threads > 4096) {
    throw py::value_error("threads: expected a positive whole number (at most 4096), got " +
                          std::to_string(*threads));
  }
  return static_cast<int>(*threads);
}

// The distances as an array that owns them, without a copy.
py::array_t<double> distance_array(DistanceResult& result) {
  using Values = decltype(result.distance);
  auto* values = new Values(std::move(result.distance));
  py::capsule owner(values, [](void* p) { delete static_cast<Values*>(p); });
  return py::array_t<double>({static_cast<py::ssize_t>(values->size())}, values->data(), owner);
}

// u v w weight distance of the near rows, in the distance file's order.
py::array_t<double> near_array(const DistanceTable& table, const DistanceResult& result) {
  py::array_t<double> near({static_cast<py::ssize_t>(result.near.size()), py::ssize_t{5}});
  double* out = near.mutable_data();
  for (const KeyIndex& pair : result.near) {
    const std::size_t r = pair.index;
    for (const int c : {distance::Column::u, distance::Column::v, distance::Column::w,
                        distance::Column::weight}) {
      *out++ = table.at(r, c);
    }
    *out++ = pair.key;
  }
  return near;
}

PyDistanceResult compute(const py::object& table, double max_distance, const std::string& to,
                         const std::optional<long long>& threads) {
  const auto [array, view] = table_of(table);
  const distance::Target target = target_of(to);
  const int count = threads_of(threads);
  DistanceResult result;
  try {
    py::gil_scoped_release release;
    result = distance::compute_distances(view, max_distance, target, count);
  } catch (const UsageError& e) {
    throw py::value_error(std::string("to=\"") + to + "\": " + e.what());
  } catch (const std::invalid_argument& e) {
    throw py::value_error(e.what());
  } catch (const ToolError& e) {
    throw py::value_error(e.what());
  }
  if (const auto warning = distance::no_interface_warning(result)) {
    if (PyErr_WarnEx(PyExc_UserWarning, warning->c_str(), 1) != 0) throw py::error_already_set();
  }
  py::array_t<double> near = near_array(view, result);
  return PyDistanceResult{std::move(near),  distance_array(result), result.row_count,
                          result.vof_count, result.nan_phase_count, result.area_total};
}

}  // namespace

void register_distance(py::module_& m) {
  py::class_<PyDistanceResult>(m, "DistanceResult",
                               "What distance() computes; the fields are read-only.")
      .def_readonly("near", &PyDistanceResult::near,
                    "(m, 5) float64: u v w weight distance of the rows within max_distance,\n"
                    "in the order of vof-distance's `output` (ascending distance, equal\n"
                    "distances in table order).")
      .def_readonly("distance", &PyDistanceResult::distance,
                    "(n,) float64: every row's signed distance, in the order of the table.")
      .def_readonly("row_count", &PyDistanceResult::row_count, "Rows of the table.")
      .def_readonly("vof_count", &PyDistanceResult::vof_count,
                    "Interface vectors: rows of phase neither -1 nor 1 nor NaN.")
      .def_readonly("nan_phase_count", &PyDistanceResult::nan_phase_count,
                    "Rows of NaN phase (their distance is NaN).")
      .def_readonly("area_total", &PyDistanceResult::area_total,
                    "The interface vectors' area, summed in table order.")
      .def("__repr__", [](const PyDistanceResult& r) {
        return "<DistanceResult row_count=" + std::to_string(r.row_count) +
               " vof_count=" + std::to_string(r.vof_count) +
               " near=" + std::to_string(r.near.shape(0)) + " rows>";
      });

  m.def("distance", &compute, py::arg("table"), py::arg("max_distance"), py::arg("to") = "cells",
        py::arg("threads") = py::none(),
        R"(Signed distances to every interface row, as vof-distance computes them.

table: array-like (n, 9) of real numbers in the columns of `input`:
    x y z u v w weight phase area; read in place, never changed.
max_distance: rows with |distance| <= max_distance make up r.near.
to: "cells" (the nearest interface row's centre in three dimensions, times
    the phase) or "surface" (the interface reconstructed from the fractions).
threads: as VOF_THREADS; None for the configured count.

Returns a DistanceResult. Formatting r.near with "%g %g %g %g %g\n" gives
the bytes of vof-distance's `output`. With no interface vector a
UserWarning says so. Raises ValueError for a wrong shape, type or `to`.)");
}

}  // namespace vof::python_module
