// voftools.profile: the pipeline of vof-profile (profile_rows) on the
// caller's ensemble, returning the columns of its table as numpy arrays.

#include "python/profile_calls.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "python/binding_support.h"
#include "vof_profile/pipeline.h"
#include "vof_profile/profile_table.h"

namespace py = pybind11;

namespace vof::python_module {
namespace {

using profile::ProfileBins;

// The ensemble as C-contiguous float64 (k, 5). A table with named columns
// has been put in column order by the package's Python layer; the shape
// and type checks are every binding's.
py::array_t<double, py::array::c_style> ensemble_array(const py::object& ensemble) {
  // Integers and other float widths have become float64 by now, and a column count other than five
  // has been refused.
  const TableArgument table =
      table_argument(ensemble, profile::ensemble_columns, "ensemble", "(k, 5)");
  // An array already in C order is returned as it is; a transposed or strided one is copied,
  // because profile_call reads the values as one flat run. The result holds its own reference, so
  // the local table may go.
  return py::array_t<double, py::array::c_style>::ensure(table.array);
}

ProfileBins bins_of(const py::object& edges, const py::object& fixed) {
  // Equal answers mean that both were given or neither was, and both cases are refused.
  if (edges.is_none() == fixed.is_none()) {
    throw py::value_error(
        "give exactly one of edges= (an array of edges) and fixed= "
        "(half_width, distance_scale)");
  }
  // A ToolError about bad bins becomes a ValueError here, where the module's translator would have
  // made it an OSError.
  try {
    if (!fixed.is_none()) {
      // A tuple or a list will do, since the cast takes a sequence of numbers.
      const auto pair = fixed.cast<std::vector<double>>();
      if (pair.size() != 2) throw py::value_error("fixed: expected (half_width, distance_scale)");
      return profile::fixed_profile_bins(pair[0], pair[1]);
    }
    // Lists and integer arrays become float64, and a strided slice such as e[::2] is made
    // contiguous, which the pointer range given to bins_from_edges relies on.
    py::array_t<double, py::array::c_style | py::array::forcecast> array =
        py::module_::import("numpy").attr("asarray")(edges, "float64");
    if (array.ndim() != 1) throw py::value_error("edges: expected a flat array of edges");
    return profile::bins_from_edges(std::vector<double>(array.data(), array.data() + array.size()),
                                    "edges");
  } catch (const ToolError& e) {
    throw py::value_error(e.what());
  }
}

py::dict profile_call(const py::object& ensemble, const py::object& edges, const py::object& fixed,
                      const std::optional<long long>& threads) {
  // This must outlive the span below, which only points into it.
  const auto array = ensemble_array(ensemble);
  const ProfileBins bins = bins_of(edges, fixed);
  const int count = thread_count(threads);
  // The rows follow one another in a flat run, so 3 rows of 5 columns give 15 values.
  const std::span<const double> values(array.data(), static_cast<std::size_t>(array.size()));
  profile::Profile result;
  {
    // The block ends the release before the first numpy array is made, since creating one needs
    // the lock. The span is plain memory and can be read without it.
    py::gil_scoped_release release;
    result = profile::profile_rows(values, bins, count);
  }
  const auto n = static_cast<py::ssize_t>(result.bins.size());
  py::dict columns;
  // The dict gets its keys in the order of table_columns, as the program's table has them.
  for (std::size_t c = 0; c < profile::table_columns.size(); ++c) {
    const std::string name(profile::table_columns[c]);
    // The row counts are taken from the bins as integers and stay int64, where the other columns
    // are float64.
    if (name == "rows") {
      py::array_t<std::int64_t> rows(n);
      for (py::ssize_t b = 0; b < n; ++b)
        rows.mutable_at(b) = result.bins[static_cast<std::size_t>(b)].rows;
      columns[name.c_str()] = rows;
      continue;
    }
    py::array_t<double> column(n);
    for (py::ssize_t b = 0; b < n; ++b) {
      // The whole line of bin b is worked out and one value kept, so table_values and
      // table_columns must list the columns in the same order. The repeated work is one line for
      // each bin and column, independent of the number of rows in the ensemble.
      column.mutable_at(b) = profile::table_values(result, static_cast<std::size_t>(b))[c];
    }
    columns[name.c_str()] = column;
  }
  return columns;
}

}  // namespace

void register_profile(py::module_& m) {
  // Both edges and fixed default to None so that a call with neither reaches bins_of and gets its
  // message.
  m.def("profile", &profile_call, py::arg("ensemble"), py::arg("edges") = py::none(),
        py::arg("fixed") = py::none(), py::arg("threads") = py::none(),
        R"(A profile in bins of signed distance, as vof-profile computes it.

ensemble: array-like (k, 5) of u v w weight distance (e.g. gapfinder(...).near,
    or several stacked), or a table with columns of those names (a pandas
    DataFrame, a numpy structured array).
edges: strictly ascending bin edges (bin i takes edges[i] <= d < edges[i+1],
    the last bin also d == edges[-1]); or
fixed: (half_width, distance_scale) for bandprofile.out's 13 bins.
threads: as VOF_THREADS; None for the configured count. The results do not
    depend on it.

Returns a dict of numpy arrays, one per column of vof-profile's table (lo hi
centre rows weight mean_u mean_v mean_w rms_u rms_v rms_w cov_uv cov_uw cov_vw
tke sem_u sem_v sem_w n_eff), one entry per bin; the same numbers, bit for
bit, as the program writes. Raises ValueError for a wrong shape or bad edges.)");
}

}  // namespace vof::python_module
