// The compiled core of the voftools package: numpy arrays in and out, the
// interpreter's lock released while the stages run, every failure raised as
// a Python exception. The package's Python layer (voftools/__init__.py)
// checks the arguments, takes tables by column name, says what NaN rows do
// and wraps the results; users call that, not this. All stage calls go
// through stage_calls.h and the *_calls.h beside it.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/standard_options.h"
#include "common/tool_error.h"
#include "python/bandprofile_calls.h"
#include "python/binding_support.h"
#include "python/distance_calls.h"
#include "python/gapfinder_calls.h"
#include "python/profile_calls.h"
#include "python/stage_calls.h"

namespace py = pybind11;

namespace vof::python_module {
namespace {

using Threads = std::optional<long long>;

// Runs the stages on the nine-column table and packs their result into a dict. The scalars are
// copied, while the two large buffers, near (near_count rows of 5 values) and distance (one value
// for each of row_count rows), are moved into numpy arrays.
py::dict gapfinder(const py::object& table, double z_spacing, double max_distance,
                   const Threads& threads) {
  // The view is a bare pointer with strides and owns nothing, so array must stay in scope until
  // the stage has finished reading.
  const auto [array, view] = table_argument(table, 9, "table", "(n, 9)");
  const int count = thread_count(threads);
  // The lambda runs without the interpreter's lock, so it may touch only plain C++ values, not
  // Python objects. The result is not const because its buffers are moved out below.
  GapfinderResult r =
      without_lock([&] { return run_gapfinder(view, z_spacing, max_distance, count); });
  const auto rows = static_cast<py::ssize_t>(r.row_count);
  const auto near = static_cast<py::ssize_t>(r.near_count);
  py::dict result;
  result["y_cutoff"] = r.y_cutoff;
  result["x_cutoff"] = r.x_cutoff;
  result["area_total"] = r.area_total;
  result["row_count"] = r.row_count;
  result["vof_count"] = r.vof_count;
  // The move hands the buffer over, so r.near must not be read after this line; its row count was
  // taken beforehand.
  result["near"] = owning_array(std::move(r.near), {near, 5});
  result["distance"] = owning_array(std::move(r.distance), {rows});
  result["nan_masks"] = r.nan_masks;
  result["warnings"] = r.warnings;
  return result;
}

py::dict bandprofile(const py::object& ensemble, double half_width, double distance_scale,
                     const Threads& threads) {
  const auto [array, view] = table_argument(ensemble, 5, "ensemble", "(k, 5)");
  const int count = thread_count(threads);
  const BandprofileResult r =
      without_lock([&] { return run_bandprofile(view, half_width, distance_scale, count); });
  py::array_t<double> stats(
      {static_cast<py::ssize_t>(statistics_rows), static_cast<py::ssize_t>(statistics_columns)});
  // Copies the whole table as one run, which works because both sides are row-major: the value (i,
  // j) lands at i * statistics_columns + j.
  std::copy(&r.stats[0][0], &r.stats[0][0] + statistics_rows * statistics_columns,
            stats.mutable_data());
  py::dict result;
  result["stats"] = std::move(stats);
  result["binned_total"] = r.binned_total;
  return result;
}

// The table and what the programs say about its reading, each note as the
// file system's encoding gives the file's name.
py::tuple read_table_file(const py::bytes& path, long long width, const Threads& threads) {
  // Checked while width is still signed: the cast to std::size_t below would turn -1 into the
  // largest possible width.
  if (width <= 0) throw py::value_error("width: expected a positive number of values to a row");
  // Copied into a std::string while the lock is held, so that the lambda needs no Python object.
  const std::string file = path;
  const int count = thread_count(threads);
  ReadTable t =
      without_lock([&] { return read_table(file, static_cast<std::size_t>(width), count); });
  py::list notes;
  for (const std::string& note : t.notes) {
    // pybind11's own string conversion expects UTF-8 and would throw on a file name with other
    // bytes. The decoder returns a new reference, which is stolen here; borrowing it would leak
    // one string per note.
    notes.append(py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefault(note.c_str())));
  }
  py::array_t<double> values = owning_array(
      std::move(t.values), {static_cast<py::ssize_t>(t.rows), static_cast<py::ssize_t>(width)});
  return py::make_tuple(std::move(values), std::move(notes));
}

// How many values do not read back as written.
std::size_t write_table_file(const py::bytes& path, const py::object& values,
                             const std::string& fmt, const Threads& threads) {
  const std::string file = path;
  // Lists and other sequences become arrays here, so that the number of dimensions can be asked
  // for.
  py::array array = py::module_::import("numpy").attr("asarray")(values);
  // A single column may come as a flat array.
  if (array.ndim() == 1) array = array.attr("reshape")(-1, 1);
  const auto [kept, view] = table_argument(array, 0, "array", "(n, columns)");
  NumberFormat format;
  try {
    // Parsed before the stage starts, so a bad format raises ValueError with no file touched.
    // "%0.3f" gives fixed with 3 decimals; "%0.10f" is refused, as only 0 to 9 are taken.
    format = parse_number_format(fmt);
  } catch (const std::invalid_argument& e) {
    throw py::value_error(e.what());
  }
  const int count = thread_count(threads);
  // With "%g", 0.30000000000000004 is written as 0.3 and so adds one to the count returned.
  return without_lock([&] { return write_table(file, view, format, count); });
}

// Gives a new array of the same shape and leaves the input alone. For example, 1234567 has the
// "%g" text 1.23457e+06 and comes back as 1234570.
py::array_t<double> as_written(const py::object& values, const Threads& threads) {
  const auto [array, view] = table_argument(values, 0, "array", "(n, columns)");
  const int count = thread_count(threads);
  Values written = without_lock([&] { return values_as_written(view, count); });
  return owning_array(std::move(written), {static_cast<py::ssize_t>(view.rows),
                                           static_cast<py::ssize_t>(view.columns)});
}

// {columns holding a NaN, as bits: rows}.
NanMasks nan_rows(const py::object& values, const Threads& threads) {
  const auto [array, view] = table_argument(values, 0, "table", "(n, columns)");
  const int count = thread_count(threads);
  // pybind11 turns the map into a dict. A row with NaN in columns 0 and 2 counts under key 5 (1 +
  // 4); rows without NaN appear under no key. More than 64 columns throw, as the key has 64 bits.
  return without_lock([&] { return nan_row_masks(view, count); });
}

}  // namespace
}  // namespace vof::python_module

// The name here must match the file name of the built extension, or Python finds no init function
// on import.
PYBIND11_MODULE(_voftools, m) {
  using namespace vof::python_module;
  m.doc() = "The compiled core of the voftools package; call voftools itself.";
  m.attr("__version__") = std::string(vof::vof_tools_version);
  register_error_translator();
  register_distance(m);
  register_profile(m);

  // None for threads arrives as an empty optional, which keeps "not given" apart from every
  // number.
  m.def("gapfinder", &gapfinder, py::arg("table"), py::arg("z_spacing"), py::arg("max_distance"),
        py::arg("threads") = py::none(),
        "gapfinder.out's stages on an (n, 9) array; a dict of the results.");
  m.def("bandprofile", &bandprofile, py::arg("ensemble"), py::arg("half_width"),
        py::arg("distance_scale"), py::arg("threads") = py::none(),
        "bandprofile.out's stages on a (k, 5) array; a dict of the results.");
  // The path parameter is py::bytes, so a str raises TypeError; the caller encodes the name first.
  m.def("read_table", &read_table_file, py::arg("path"), py::arg("width"),
        py::arg("threads") = py::none(), "(table, notes) of the file at the bytes `path`.");
  m.def("write_table", &write_table_file, py::arg("path"), py::arg("array"), py::arg("fmt"),
        py::arg("threads") = py::none(),
        "Writes the table; returns how many values do not read back as written.");
  m.def("as_written", &as_written, py::arg("array"), py::arg("threads") = py::none(),
        "Each value as the programs read back its \"%g\" text.");
  m.def("nan_rows", &nan_rows, py::arg("table"), py::arg("threads") = py::none(),
        "The rows holding NaN: {columns holding one, as bits (1 << column): rows}.");
}
