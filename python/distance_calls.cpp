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

#include "common/tool_error.h"
#include "python/binding_support.h"
#include "vof_distance/pipeline.h"

namespace py = pybind11;

namespace vof::python_module {

namespace {

using distance::DistanceResult;
using distance::DistanceTable;

// The caller's (n, 9) array read in place through its strides; the shape
// and type checks are every binding's.
std::pair<py::array, DistanceTable> table_of(const py::object& object) {
  // A wrong shape or type raises here, so the view below is built only for nine float64 columns.
  TableArgument table = table_argument(object, distance::input_columns, "table",
                                       "(n, 9) (x y z u v w weight phase area)");
  DistanceTable view;
  view.data = table.view.data;
  view.rows = table.view.rows;
  view.row_stride = table.view.row_stride;
  view.column_stride = table.view.column_stride;
  // The view points into the array's memory, so the caller must hold the first member for as long
  // as it uses the second.
  return {std::move(table.array), view};
}

// The match is exact and case-sensitive: "Cells" is refused.
distance::Target target_of(const std::string& to) {
  if (to == "cells") return distance::Target::cells;
  if (to == "surface") return distance::Target::surface;
  throw py::value_error("to: expected \"cells\" or \"surface\", got \"" + to + "\"");
}

// The distances as an array that owns them, without a copy.
py::array_t<double> distance_array(DistanceResult& result) {
  using Values = decltype(result.distance);
  // The container itself moves to the heap, where it lives until the capsule deletes it along with
  // the numpy array. Afterwards result.distance is moved from and must not be read again.
  auto* values = new Values(std::move(result.distance));
  py::capsule owner(values, [](void* p) { delete static_cast<Values*>(p); });
  return py::array_t<double>({static_cast<py::ssize_t>(values->size())}, values->data(), owner);
}

// u v w weight distance of the near rows, in the distance file's order.
py::array_t<double> near_array(const DistanceTable& table, const DistanceResult& result) {
  py::array_t<double> near({static_cast<py::ssize_t>(result.near.size()), py::ssize_t{5}});
  double* out = near.mutable_data();
  // Each pair holds a row's position in the caller's table and its distance as the key: index 7
  // with key -0.5 gives u, v, w and weight of row 7, then -0.5. The rows come out in the order of
  // result.near, not in table order.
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

py::dict compute(const py::object& table, double max_distance, const std::string& to,
                 const std::optional<long long>& threads) {
  // The array stays bound until the function returns, which keeps the view's memory alive while
  // the lock is released and again when near_array reads it. The three argument checks need the
  // interpreter and so come before the release.
  const auto [array, view] = table_of(table);
  const distance::Target target = target_of(to);
  const int count = thread_count(threads);
  // Declared outside the try block because the Python objects are built from it once the lock is
  // held again.
  DistanceResult result;
  try {
    // If the pipeline throws, unwinding destroys this object before a handler runs, so the
    // handlers already hold the lock when they build Python errors.
    py::gil_scoped_release release;
    result = distance::compute_distances(view, max_distance, target, count);
  } catch (const UsageError& e) {
    throw py::value_error(std::string("to=\"") + to + "\": " + e.what());
  } catch (const std::invalid_argument& e) {
    throw py::value_error(e.what());
  } catch (const ToolError& e) {
    // The module's translator would make a ToolError an OSError; with the input being an array and
    // not a file, it is reported as a ValueError here.
    throw py::value_error(e.what());
  }
  py::dict core;
  // Said by the package's Python layer, from the caller's line.
  py::list warnings;
  // The warning is passed back as data, and the list is simply empty when there is nothing to say.
  if (const auto warning = distance::no_interface_warning(result)) warnings.append(*warning);
  core["warnings"] = warnings;
  core["near"] = near_array(view, result);
  // This empties result.distance, so nothing after it may use the distances; the counts and the
  // total below are separate fields.
  core["distance"] = distance_array(result);
  core["row_count"] = result.row_count;
  core["vof_count"] = result.vof_count;
  core["nan_phase_count"] = result.nan_phase_count;
  core["area_total"] = result.area_total;
  return core;
}

}  // namespace

void register_distance(py::module_& m) {
  // With threads left as None the optional is empty, and thread_count falls back to the configured
  // count.
  m.def("distance", &compute, py::arg("table"), py::arg("max_distance"), py::arg("to") = "cells",
        py::arg("threads") = py::none(),
        R"(Signed distances to every interface row, as vof-distance computes them.

table: array-like (n, 9) of real numbers in the columns of `input`:
    x y z u v w weight phase area; read in place, never changed.
max_distance: rows with |distance| <= max_distance make up r.near.
to: "cells" (the nearest interface row's centre in three dimensions, times
    the phase) or "surface" (the interface reconstructed from the fractions).
threads: as VOF_THREADS; None for the configured count.

Returns a dict of the results, which the package wraps as a DistanceResult. Formatting r.near with "%g %g %g %g %g\n" gives
the bytes of vof-distance's `output`. With no interface vector a
UserWarning says so. Raises ValueError for a wrong shape, type or `to`.)");
}

}  // namespace vof::python_module
