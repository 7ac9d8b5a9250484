// The Python face of the stage libraries: numpy arrays in and out, the
// interpreter's lock released while the stages run, every failure raised as
// a Python exception. All stage calls go through stage_calls.h.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/standard_options.h"
#include "common/tool_error.h"
#include "python/distance_calls.h"
#include "python/stage_calls.h"

namespace py = pybind11;

namespace vof::python_module {
namespace {

// A caller's array-like as float64 values: a float64 array as it is (any
// strides), other real numbers converted; anything else is refused. The
// returned array keeps the memory of the view alive.
std::pair<py::array, TableView> table_view(const py::handle& object, std::size_t columns,
                                           const std::string& name, const std::string& layout) {
  py::module_ numpy = py::module_::import("numpy");
  py::array array = numpy.attr("asarray")(object);
  const char kind = array.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::value_error(name + ": expected real numbers, got values of type " +
                          py::str(array.dtype()).cast<std::string>());
  }
  if (!py::array_t<double>::check_(array)) {
    array = array.attr("astype")(py::dtype::of<double>());
  }
  const bool shaped =
      array.ndim() == 2 && (columns == 0 || array.shape(1) == static_cast<py::ssize_t>(columns));
  if (!shaped) {
    std::string shape = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
      shape += (d > 0 ? ", " : "") + std::to_string(array.shape(d));
    }
    shape += array.ndim() == 1 ? ",)" : ")";
    throw py::value_error(name + ": expected an array of shape " + layout + ", got shape " + shape);
  }
  TableView view;
  view.data = static_cast<const char*>(array.data());
  view.rows = static_cast<std::size_t>(array.shape(0));
  view.columns = static_cast<std::size_t>(array.shape(1));
  view.row_stride = array.strides(0);
  view.column_stride = array.strides(1);
  return {std::move(array), view};
}

int thread_count(const std::optional<long long>& threads) {
  if (!threads) return default_thread_count();
  if (*threads <= 0 || *threads > 4096) {
    throw py::value_error("threads: expected a positive whole number (at most 4096), got " +
                          std::to_string(*threads));
  }
  return static_cast<int>(*threads);
}

// An array that owns `values` and frees them when it goes.
py::array_t<double> owning_array(Values values, std::vector<py::ssize_t> shape) {
  double* data = values.release();
  py::capsule owner(data, [](void* p) { FreeValues()(static_cast<double*>(p)); });
  return py::array_t<double>(std::move(shape), data, owner);
}

struct PyGapfinderResult {
  double y_cutoff;
  double x_cutoff;
  double area_total;
  std::int64_t row_count;
  std::int64_t vof_count;
  py::array_t<double> near;
  py::array_t<double> distance;
};

struct PyBandprofileResult {
  py::array_t<double> stats;
  std::int64_t binned_total;
};

// Runs `work` without the interpreter's lock, mapping the stages' errors
// to Python's: a file that cannot be read or written is an OSError.
template <class Work>
auto without_lock(Work&& work) {
  try {
    py::gil_scoped_release release;
    return work();
  } catch (const std::invalid_argument& e) {
    throw py::value_error(e.what());
  } catch (const ToolError& e) {
    PyErr_SetString(PyExc_OSError, e.what());
    throw py::error_already_set();
  }
}

// Each text as a UserWarning from the caller's line.
void warn_all(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) throw py::error_already_set();
  }
}

PyGapfinderResult gapfinder(const py::object& table, double z_spacing, double max_distance,
                            const std::optional<long long>& threads) {
  const auto [array, view] = table_view(table, 9, "table", "(n, 9)");
  const int count = thread_count(threads);
  GapfinderResult r =
      without_lock([&] { return run_gapfinder(view, z_spacing, max_distance, count); });
  warn_all(r.warnings);
  const auto rows = static_cast<py::ssize_t>(r.row_count);
  const auto near = static_cast<py::ssize_t>(r.near_count);
  return PyGapfinderResult{r.y_cutoff,
                           r.x_cutoff,
                           r.area_total,
                           r.row_count,
                           r.vof_count,
                           owning_array(std::move(r.near), {near, 5}),
                           owning_array(std::move(r.distance), {rows})};
}

PyBandprofileResult bandprofile(const py::object& ensemble, double half_width,
                                double distance_scale, const std::optional<long long>& threads) {
  const auto [array, view] = table_view(ensemble, 5, "ensemble", "(k, 5)");
  const int count = thread_count(threads);
  const BandprofileResult r =
      without_lock([&] { return run_bandprofile(view, half_width, distance_scale, count); });
  py::array_t<double> stats(
      {static_cast<py::ssize_t>(statistics_rows), static_cast<py::ssize_t>(statistics_columns)});
  std::copy(&r.stats[0][0], &r.stats[0][0] + statistics_rows * statistics_columns,
            stats.mutable_data());
  return PyBandprofileResult{std::move(stats), r.binned_total};
}

py::array_t<double> read_table_file(const py::object& path, long long width,
                                    const std::optional<long long>& threads) {
  if (width <= 0) throw py::value_error("width: expected a positive number of values to a row");
  const std::string file = py::str(py::module_::import("os").attr("fspath")(path));
  const int count = thread_count(threads);
  ReadTable t =
      without_lock([&] { return read_table(file, static_cast<std::size_t>(width), count); });
  for (const std::string& note : t.notes) {
    if (PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 1) != 0) throw py::error_already_set();
  }
  return owning_array(std::move(t.values),
                      {static_cast<py::ssize_t>(t.rows), static_cast<py::ssize_t>(width)});
}

void write_table_file(const py::object& path, const py::object& values, const std::string& fmt,
                      const std::optional<long long>& threads) {
  const std::string file = py::str(py::module_::import("os").attr("fspath")(path));
  py::array array = py::module_::import("numpy").attr("asarray")(values);
  // A single column may come as a flat array.
  if (array.ndim() == 1) array = array.attr("reshape")(-1, 1);
  const auto [kept, view] = table_view(array, 0, "array", "(n, columns)");
  NumberFormat format;
  try {
    format = parse_number_format(fmt);
  } catch (const std::invalid_argument& e) {
    throw py::value_error(e.what());
  }
  const int count = thread_count(threads);
  without_lock([&] { write_table(file, view, format, count); });
}

}  // namespace
}  // namespace vof::python_module

PYBIND11_MODULE(voftools, m) {
  using namespace vof::python_module;
  m.doc() = R"(The vof-tools stages on numpy arrays.

gapfinder() and bandprofile() run the computing stages of gapfinder.out and
bandprofile.out on arrays instead of files and give the same numbers: the
results formatted as the programs format them are the bytes of their files.
read_table() and write_table() read and write tables as the programs do.
The caller's arrays are never changed. threads=None takes the count from
VOF_THREADS, as the programs do (every core without it); the results do not
depend on it.)";
  m.attr("__version__") = std::string(vof::vof_tools_version);

  py::class_<PyGapfinderResult>(m, "GapfinderResult",
                                "What gapfinder() computes; the fields are read-only.")
      .def_readonly("y_cutoff", &PyGapfinderResult::y_cutoff,
                    "Two thirds of the way up the range of y (the first printed cut-off).")
      .def_readonly("x_cutoff", &PyGapfinderResult::x_cutoff,
                    "The x cut-off: interface vectors lie at or beyond it.")
      .def_readonly("area_total", &PyGapfinderResult::area_total,
                    "The summed area of the interface vectors (second value of _Area_ULeye).")
      .def_readonly("row_count", &PyGapfinderResult::row_count, "Rows of the table.")
      .def_readonly("vof_count", &PyGapfinderResult::vof_count, "Interface vectors.")
      .def_readonly("near", &PyGapfinderResult::near,
                    "(m, 5) float64: u v w weight distance of the rows within max_distance,\n"
                    "in the order of the distance file `output`.")
      .def_readonly("distance", &PyGapfinderResult::distance,
                    "(n,) float64: every row's signed distance to the interface, in the order\n"
                    "of the table given.")
      .def("__repr__", [](const PyGapfinderResult& r) {
        return "<GapfinderResult row_count=" + std::to_string(r.row_count) +
               " vof_count=" + std::to_string(r.vof_count) +
               " near=" + std::to_string(r.near.shape(0)) + " rows>";
      });

  py::class_<PyBandprofileResult>(m, "BandprofileResult",
                                  "What bandprofile() computes; the fields are read-only.")
      .def_readonly("stats", &PyBandprofileResult::stats,
                    "(13, 8) float64, one row per bin in bin order: centre, count, mean u v w,\n"
                    "rms u v w (the lines of stats-output).")
      .def_readonly("binned_total", &PyBandprofileResult::binned_total,
                    "Rows placed in a bin (the number of the summary line).")
      .def("__repr__", [](const PyBandprofileResult& r) {
        return "<BandprofileResult binned_total=" + std::to_string(r.binned_total) + ">";
      });

  m.def("gapfinder", &gapfinder, py::arg("table"), py::arg("z_spacing"), py::arg("max_distance"),
        py::arg("threads") = py::none(),
        R"(Signed distances to the interface, as gapfinder.out computes them.

table: array-like (n, 9) of real numbers in the columns of `input`:
    x y z u v w weight phase area. Copied once; never changed.
z_spacing, max_distance: the program's first two arguments.
threads: as VOF_THREADS; None for the configured count.

Returns a GapfinderResult. Formatting r.near with "%g %g %g %g %g\n" gives
the bytes of `output`; "%g %g" of r.x_cutoff and r.area_total those of
`_Area_ULeye`. Raises ValueError for a wrong shape or type.)");

  m.def("bandprofile", &bandprofile, py::arg("ensemble"), py::arg("half_width"),
        py::arg("distance_scale"), py::arg("threads") = py::none(),
        R"(Weighted statistics in 13 distance bins, as bandprofile.out computes them.

ensemble: array-like (k, 5): u v w weight distance, e.g. gapfinder(...).near
    or several of them stacked. Read in place when C-contiguous float64.
half_width, distance_scale: the program's two arguments.
threads: as VOF_THREADS; None for the configured count.

Returns a BandprofileResult. Formatting each row of s.stats with
"%0.3f %d %g %g %g %g %g %g\n" gives the bytes of `stats-output`.)");

  m.def("read_table", &read_table_file, py::arg("path"), py::arg("width"),
        py::arg("threads") = py::none(),
        R"(A numeric table file as the programs read it: (n, width) float64.

Values separated by white space, `width` to a row, line breaks carrying no
meaning; a partial last row is dropped; the reading ends at the first text
that is not a number. What the programs say about the reading on standard
error comes as UserWarnings (where it stopped, a first line of another width,
no rows). Raises OSError when the file cannot be read, ValueError where the
programs stop before any output (text before the first complete row).)");

  m.def("write_table", &write_table_file, py::arg("path"), py::arg("array"), py::arg("fmt") = "%g",
        py::arg("threads") = py::none(),
        R"(Writes a 2-D array (or a 1-D one as a column) as a text table.

One line per row, values separated by single blanks. fmt: "%g" or "%0.Nf"
(N from 0 to 9) give printf's bytes; "shortest" the shortest text that reads
back to the same double (what a table meant for gapfinder.out should use).
The file is put in place only once it is complete. Raises OSError when it
cannot be written, ValueError for a wrong shape, type or format.)");

  register_distance(m);
}
