"""The vof-tools stages on numpy arrays.

gapfinder() and bandprofile() run the computing stages of gapfinder.out and
bandprofile.out on arrays instead of files and give the same numbers;
read_table() and write_table() read and write tables as the programs do.

- Tables: an (n, columns) array-like of real numbers in the programs'
  column order, or a pandas DataFrame or numpy structured array whose
  columns are named as the programs' (x y z u v w weight phase area for
  gapfinder, u v w weight distance for an ensemble): those are taken by
  name, other columns left out with a warning. Columns labelled by
  integers keep the positional order. The caller's arrays are never
  changed.
- NaN: rows holding NaN are taken as the programs take them; each call
  that meets some gives one warning that counts them and says what they do.
- Precision: results hold full doubles. The programs' files hold "%g"
  text, six significant digits, so bandprofile(r.near) can differ in the
  last digits from bandprofile.out run on `output`;
  bandprofile(r.near_as_written()) gives stats-output's bytes.
- threads=None takes the count from VOF_THREADS at each call, as the
  programs do (every core without it; a value that is not a positive whole
  number raises ValueError); threads=N takes precedence. The results do
  not depend on it.
- Results pickle (multiprocessing, joblib, dask.distributed hand them back
  from workers) and compare equal when every field is the same, bit for bit.

Example, the command-line chain from Python (a generated sample)::

    >>> import numpy as np, voftools
    >>> table = voftools.read_table("input", 9)            # doctest: +SKIP
    >>> r = voftools.gapfinder(table, 0.01, 0.1)           # doctest: +SKIP
    >>> s = voftools.bandprofile(r.near_as_written(), 0.005, 0.1)  # doctest: +SKIP
"""

import numpy as _np

from . import _arguments
from . import _voftools
from ._arguments import ENSEMBLE_COLUMNS, INPUT_COLUMNS
from ._results import Result as _Result

__version__ = _voftools.__version__

__all__ = ["gapfinder", "bandprofile", "read_table", "write_table", "GapfinderResult",
           "BandprofileResult", "INPUT_COLUMNS", "ENSEMBLE_COLUMNS"]

# What rows holding NaN do, by the columns that hold it.
_GAPFINDER_NAN = [
    ((0, 1, 2), "in x, y or z: such a row finds no nearest interface vector (its distance is "
                "a large stand-in, so it is left out of near unless max_distance is larger), "
                "and such an interface row moves the cut-offs or leaves the interface, which "
                "changes other rows' distances"),
    ((7,), "in phase: counted as interface vectors (a phase neither -1 nor 1) where x reaches "
           "the x cut-off, which changes other rows' distances, and given a NaN distance, so "
           "never in near"),
    ((3, 4, 5, 6), "in u, v, w or weight: taken into near like any other row, where they make "
                   "the mean and RMS of that component in their bin NaN (of all three for "
                   "weight)"),
    ((8,), "in area: an interface vector among them makes area_total NaN"),
]
_BANDPROFILE_NAN = [
    ((4,), "in distance: placed in no bin"),
    ((0, 1, 2, 3), "in u, v, w or weight: counted in their bin, whose mean and RMS of that "
                   "component (of all three for weight) they make NaN"),
]


class GapfinderResult(_Result):
    """What gapfinder() computes; the fields are read-only.

    Pickles, and compares equal to a result with the same fields bit for
    bit (arrays included)."""

    __slots__ = ()
    __module__ = "voftools"
    _fields = {
        "y_cutoff": "Two thirds of the way up the range of y (the first printed cut-off).",
        "x_cutoff": "The x cut-off: interface vectors lie at or beyond it.",
        "area_total": "The summed area of the interface vectors (second value of _Area_ULeye).",
        "row_count": "Rows of the table.",
        "vof_count": "Interface vectors.",
        "near": "(m, 5) float64: u v w weight distance of the rows within max_distance, in\n"
                "the order of the distance file `output`, at full precision (`output` holds\n"
                "them as \"%g\" text: see near_as_written()).",
        "distance": "(n,) float64: every row's signed distance to the interface, in the order\n"
                    "of the table given.",
    }

    def near_as_written(self, threads=None):
        """r.near as `output` holds it: each value rounded to its "%g" text and
        read back as the programs read it, so that bandprofile() of it gives
        the bytes that bandprofile.out gives on `output`.

        >>> import numpy as np, voftools
        >>> r = voftools.gapfinder(np.array([[0.5, 0.9, 0, 1 / 3, 0, 0, 1, 0, 0.1]]), 0.1, 1.0)
        >>> r.near[0, 0], r.near_as_written()[0, 0]
        (0.3333333333333333, 0.333333)
        """
        return _voftools.as_written(self.near, _arguments.threads(threads))


class BandprofileResult(_Result):
    """What bandprofile() computes; the fields are read-only.

    Pickles, and compares equal to a result with the same fields bit for
    bit (arrays included)."""

    __slots__ = ()
    __module__ = "voftools"
    _fields = {
        "stats": "(13, 8) float64, one row per bin in bin order: centre, count, mean u v w,\n"
                 "rms u v w (the lines of stats-output).",
        "binned_total": "Rows placed in a bin (the number of the summary line).",
    }


def gapfinder(table, z_spacing, max_distance, threads=None):
    """Signed distances to the interface, as gapfinder.out computes them.

    table: (n, 9) array-like of real numbers in the columns of `input`,
        x y z u v w weight phase area, or a DataFrame / structured array
        with columns of those names (taken by name). Never changed.
    z_spacing, max_distance: the program's first two arguments.
    threads: as VOF_THREADS; None reads VOF_THREADS now.

    Returns a GapfinderResult. Formatting r.near with "%g %g %g %g %g\\n"
    gives the bytes of `output`; "%g %g" of r.x_cutoff and r.area_total
    those of `_Area_ULeye`. Raises ValueError for a wrong shape, type or
    column name, TypeError for an argument that is not a number. Rows
    holding NaN give one warning.

    >>> import numpy as np, voftools
    >>> table = np.array([[0.5, 0.9, 0.0, 1.0, 0, 0, 1.0, 0, 0.01],   # an interface cell
    ...                   [0.5, 0.5, 0.0, 2.0, 0, 0, 1.0, 1, 0.0]])   # liquid below it
    >>> r = voftools.gapfinder(table, 0.1, 1.0)
    >>> r.vof_count, r.distance.tolist()
    (1, [0.0, 0.4])
    >>> r.near[:, 4].tolist()        # u v w weight distance, by distance
    [0.0, 0.4]
    """
    table = _arguments.table(table, INPUT_COLUMNS, "table", "gapfinder")
    z_spacing = _arguments.real(z_spacing, "z_spacing")
    max_distance = _arguments.real(max_distance, "max_distance")
    threads = _arguments.threads(threads)
    core = _voftools.gapfinder(table, z_spacing, max_distance, threads)
    # What the program says about its selection of interface vectors.
    for note in core.get("warnings", ()):
        _arguments.warnings.warn(note, UserWarning, stacklevel=2)
    _arguments.warn_nan_rows(_voftools, "gapfinder", table, _GAPFINDER_NAN, threads,
                             masks=core["nan_masks"])
    return GapfinderResult.from_core(core)


def bandprofile(ensemble, half_width, distance_scale, threads=None):
    """Weighted statistics in 13 distance bins, as bandprofile.out computes them.

    ensemble: (k, 5) array-like: u v w weight distance, e.g.
        gapfinder(...).near or several stacked, or a DataFrame / structured
        array with columns of those names. Read in place when C-contiguous
        float64; never changed.
    half_width, distance_scale: the program's two arguments.
    threads: as VOF_THREADS; None reads VOF_THREADS now.

    Returns a BandprofileResult. Formatting each row of s.stats with
    "%0.3f %d %g %g %g %g %g %g\\n" gives the bytes of `stats-output` that
    bandprofile.out writes for the same values (for an ensemble of
    gapfinder results: of r.near_as_written(), the values `output` holds).
    Rows holding NaN give one warning.

    >>> import numpy as np, voftools
    >>> ensemble = np.array([[1.0, 0, 0, 1, 0.0], [3.0, 0, 0, 1, 0.0]])
    >>> s = voftools.bandprofile(ensemble, 0.05, 1.0)
    >>> s.binned_total, s.stats[5, :3].tolist()      # bin 5: centre 0, count, mean u
    (2, [0.0, 2.0, 2.0])
    """
    ensemble = _arguments.table(ensemble, ENSEMBLE_COLUMNS, "ensemble", "bandprofile")
    half_width = _arguments.real(half_width, "half_width")
    distance_scale = _arguments.real(distance_scale, "distance_scale")
    threads = _arguments.threads(threads)
    core = _voftools.bandprofile(ensemble, half_width, distance_scale, threads)
    _arguments.warn_nan_rows(_voftools, "bandprofile", ensemble, _BANDPROFILE_NAN, threads)
    return BandprofileResult.from_core(core)


def read_table(path, width, threads=None):
    """A numeric table file as the programs read it: (n, width) float64.

    Values separated by white space, `width` to a row, line breaks carrying
    no meaning; a partial last row is dropped; the reading ends at the first
    text that is not a number. path: str, bytes or os.PathLike. What the
    programs say about the reading on standard error comes as UserWarnings
    (where it stopped, a first line of another width, no rows). Raises
    OSError naming the file when it cannot be read (a file cut short while
    it is read among them), ValueError where the programs stop before any
    output (text before the first complete row) and for a name holding a
    NUL byte.

    >>> import voftools
    >>> _ = open("example.txt", "w").write("1 2 3\\n4 5 6\\n")
    >>> voftools.read_table("example.txt", 3).tolist()
    [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]
    """
    encoded = _arguments.path(path)
    width = _arguments.whole(width, "width")
    values, notes = _voftools.read_table(encoded, width, _arguments.threads(threads))
    for note in notes:
        _arguments.warnings.warn(note, UserWarning, stacklevel=2)
    return values


def write_table(path, array, fmt="%g", threads=None):
    """Writes a 2-D array (or a 1-D one as a column) as a text table.

    One line per row, values separated by single blanks; a DataFrame or a
    structured array gives its columns in order. fmt: "%g" (the programs'
    files) or "%0.Nf" (N from 0 to 9) give printf's bytes, and a
    UserWarning when some values do not read back as written; "shortest"
    the shortest text that reads back to the same double (what a table
    meant for gapfinder.out should use). path: str, bytes or os.PathLike.
    The file is put in place only once it is complete. Raises OSError when
    it cannot be written, ValueError for a wrong shape, type or format.

    >>> import numpy as np, voftools
    >>> voftools.write_table("example.txt", np.array([[0.5, 1 / 3]]), fmt="shortest")
    >>> open("example.txt").read()
    '0.5 0.3333333333333333\\n'
    """
    encoded = _arguments.path(path)
    values = _arguments.table(array, None, "array", "write_table")
    fmt = _arguments.text(fmt, "fmt")
    differing = _voftools.write_table(encoded, values, fmt, _arguments.threads(threads))
    if differing:
        total = _np.asarray(values).size
        _arguments.warnings.warn(
            f"voftools.write_table: {differing} of {total} values do not read back as written "
            f"with fmt={fmt!r}; fmt=\"shortest\" writes text that reads back to the same doubles",
            UserWarning, stacklevel=2)


# vof-distance's and vof-profile's stages.
_DISTANCE_NAN = [
    ((7,), "in phase: no interface vectors, their distance NaN, so never in near"),
    ((0, 1, 2), "in x, y or z: their distance is infinite times their phase (NaN for "
                "phase 0), and such an interface vector is nobody's nearest"),
    ((3, 4, 5, 6), "in u, v, w or weight: taken into near like any other row, where they "
                   "make the statistics of their bin NaN"),
    ((8,), "in area: an interface vector among them makes area_total NaN"),
]


class DistanceResult(_Result):
    """What distance() computes; the fields are read-only.

    Pickles, and compares equal to a result with the same fields bit for
    bit (arrays included)."""

    __slots__ = ()
    __module__ = "voftools"
    _fields = {
        "near": "(m, 5) float64: u v w weight distance of the rows within max_distance,\n"
                "in the order of vof-distance's `output` (ascending distance, equal\n"
                "distances in table order).",
        "distance": "(n,) float64: every row's signed distance, in the order of the table.",
        "row_count": "Rows of the table.",
        "vof_count": "Interface vectors: rows of phase neither -1 nor 1 nor NaN.",
        "area_total": "The interface vectors' area, summed in table order.",
        "nan_phase_count": "Rows of NaN phase (their distance is NaN).",
    }


def distance(table, max_distance, to="cells", threads=None):
    """Signed distances to every interface row, as vof-distance computes them.

    table: (n, 9) array-like in the columns of `input`, x y z u v w weight
        phase area, or a DataFrame / structured array with columns of
        those names (taken by name). Never changed.
    max_distance: rows with |distance| <= max_distance make up r.near.
    to: "cells" (the nearest interface row's centre, times the phase) or
        "surface" (the interface reconstructed from the fractions).
    threads: as VOF_THREADS; None reads VOF_THREADS now.

    Returns a DistanceResult. Formatting r.near with "%g %g %g %g %g\\n"
    gives the bytes of vof-distance's `output`. Rows holding NaN give one
    warning.

    >>> import numpy as np, voftools
    >>> table = np.array([[0.5, 0.9, 0.0, 1.0, 0, 0, 1.0, 0, 0.01],   # an interface cell
    ...                   [0.5, 0.5, 0.0, 2.0, 0, 0, 1.0, 1, 0.0]])   # liquid below it
    >>> r = voftools.distance(table, 1.0)
    >>> r.vof_count, r.row_count, r.distance.shape
    (1, 2, (2,))
    """
    table = _arguments.table(table, INPUT_COLUMNS, "table", "distance")
    max_distance = _arguments.real(max_distance, "max_distance")
    to = _arguments.text(to, "to")
    threads = _arguments.threads(threads)
    core = _voftools.distance(table, max_distance, to, threads)
    for note in core["warnings"]:
        _arguments.warnings.warn(note, UserWarning, stacklevel=2)
    _arguments.warn_nan_rows(_voftools, "distance", table, _DISTANCE_NAN, threads)
    return DistanceResult.from_core(core)


__all__ += ["distance", "DistanceResult"]

_PROFILE_NAN = [
    ((4,), "in distance: placed in no bin"),
    ((0, 1, 2, 3), "in u, v, w or weight: counted in their bin, whose statistics they "
                   "make NaN"),
]


def profile(ensemble, edges=None, fixed=None, threads=None):
    """A profile in bins of signed distance, as vof-profile computes it.

    ensemble: (k, 5) array-like of u v w weight distance (e.g.
        gapfinder(...).near_as_written(), or several stacked), or a
        DataFrame / structured array with columns of those names (taken
        by name).
    edges: strictly ascending bin edges; or
    fixed: (half_width, distance_scale) for bandprofile.out's 13 bins.
    threads: as VOF_THREADS; None reads VOF_THREADS now.

    Returns a dict of arrays named as the columns of vof-profile's table
    (a dict pickles as it is). Rows holding NaN give one warning.

    >>> import numpy as np, voftools
    >>> ensemble = np.array([[1.0, 0, 0, 1, 0.25], [3.0, 0, 0, 1, 0.5]])
    >>> p = voftools.profile(ensemble, edges=[-1.0, 0.0, 1.0])
    >>> p["rows"].tolist()
    [0, 2]
    """
    ensemble = _arguments.table(ensemble, ENSEMBLE_COLUMNS, "ensemble", "profile")
    threads = _arguments.threads(threads)
    result = _voftools.profile(ensemble, edges, fixed, threads)
    _arguments.warn_nan_rows(_voftools, "profile", ensemble, _PROFILE_NAN, threads)
    return result


__all__.append("profile")


# A function of the core that this layer does not wrap (yet) is reachable
# as it is, but is not part of the documented interface (__all__).
for _name in dir(_voftools):
    if not _name.startswith("_") and _name not in globals() and _name not in (
            "as_written", "nan_rows"):
        globals()[_name] = getattr(_voftools, _name)
del _name
