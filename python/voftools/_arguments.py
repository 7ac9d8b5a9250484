"""The arguments of voftools' functions, checked and put in the form that the
compiled core takes, and the warning about rows holding NaN.

table() is the one way a table reaches the core, in every function that
takes one: a pandas DataFrame or a numpy structured array whose columns
carry names is taken by those names (`layout`, in that order; other
columns are left out with a warning naming them); columns labelled by
integers, plain 2-D arrays and nested lists keep the positional rule."""

import numbers
import os
import warnings

import numpy as np

# The columns of `input` (gapfinder.out's table) and of a distance file,
# the layout of `ensemble`.
INPUT_COLUMNS = ("x", "y", "z", "u", "v", "w", "weight", "phase", "area")
ENSEMBLE_COLUMNS = ("u", "v", "w", "weight", "distance")


def _is_frame(value):
    """A pandas DataFrame, or an instance of a subclass of it."""
    return any(c.__name__ == "DataFrame" and c.__module__.partition(".")[0] == "pandas"
               for c in type(value).__mro__)


def _is_structured(value):
    return isinstance(value, np.ndarray) and value.dtype.names is not None


def _integer_label(label):
    return isinstance(label, numbers.Integral) and not isinstance(label, bool)


def _quoted(names):
    return ", ".join(repr(n) for n in names)


def _real_column(values, argument, name):
    dtype = values.dtype
    if getattr(dtype, "kind", "O") not in "fiu" or getattr(dtype, "shape", ()) != ():
        raise ValueError(f"{argument}: column {name!r}: expected real numbers, got values of "
                         f"type {dtype}")


def _by_name(labels, layout, argument, function, stacklevel):
    """Checks that every name of `layout` is among `labels` once; warns of
    the labels left out (`stacklevel` as warnings.warn takes it, from here)."""
    missing = [n for n in layout if n not in labels]
    if missing:
        raise ValueError(f"{argument}: no column named {_quoted(missing)}; the columns are taken "
                         f"by name ({' '.join(layout)}), and it has {_quoted(labels)}")
    twice = sorted({n for n in layout if labels.count(n) > 1})
    if twice:
        raise ValueError(f"{argument}: more than one column named {_quoted(twice)}")
    unused = [label for label in labels if label not in layout]
    if unused:
        warnings.warn(f"voftools.{function}: {argument}: columns left out: {_quoted(unused)}",
                      UserWarning, stacklevel=stacklevel)


def table(value, layout, argument, function, stacklevel=3):
    """`value` as the core takes a table of the columns `layout`: an (n,
    len(layout)) float64 array in that column order for a DataFrame or a
    structured array with named columns; anything else as it is (the core
    then checks its shape and type). Raises ValueError for a name of
    `layout` that is missing or found twice; warns of the columns left
    out at `stacklevel` as warnings.warn takes it from here (3: the code
    that called the voftools function that called this). `layout` None takes every column in its
    order (for write_table)."""
    if _is_frame(value):
        labels = list(value.columns)
        if layout is None or all(_integer_label(label) for label in labels):
            return value.to_numpy()
        _by_name(labels, layout, argument, function, stacklevel + 1)
        out = np.empty((len(value), len(layout)))
        for i, name in enumerate(layout):
            column = value[name]
            _real_column(column, argument, name)
            out[:, i] = column.to_numpy(dtype=np.float64, na_value=np.nan)
        return out
    if _is_structured(value):
        if value.ndim != 1:
            raise ValueError(f"{argument}: expected one record per row (a structured array of "
                             f"one dimension), got shape {value.shape}")
        labels = list(value.dtype.names)
        names = labels if layout is None else layout
        if layout is not None:
            _by_name(labels, layout, argument, function, stacklevel + 1)
        out = np.empty((len(value), len(names)))
        for i, name in enumerate(names):
            _real_column(value[name], argument, name)
            out[:, i] = value[name]
        return out
    return value


def real(value, argument):
    """`value` as a float; a short TypeError naming `argument` for what is
    not a real number (text among them)."""
    if isinstance(value, np.ndarray) and value.ndim == 0 and value.dtype.kind in "fiub":
        return float(value)
    if not isinstance(value, numbers.Real):
        raise TypeError(f"{argument}: expected a real number, got {type(value).__name__} "
                        f"{_short_repr(value)}")
    return float(value)


def whole(value, argument, least=1, most=None):
    """`value` as an int within [least, most]; TypeError for what is not a
    whole number, ValueError out of the range."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{argument}: expected a whole number, got {type(value).__name__} "
                        f"{_short_repr(value)}")
    number = int(value)
    if number < least or (most is not None and number > most):
        bound = f" (at most {most})" if most is not None else ""
        raise ValueError(f"{argument}: expected a positive whole number{bound}, got {number}")
    return number


def threads(value):
    """The threads= argument: None (VOF_THREADS, read by the core at each
    call) or a count from 1 to 4096."""
    if value is None:
        return None
    return whole(value, "threads", 1, 4096)


def path(value, argument="path"):
    """A file's name as the bytes the system takes: str, bytes and
    os.PathLike as everywhere in Python (os.fsencode); ValueError for a
    name holding a NUL byte, which would name another file."""
    try:
        encoded = os.fsencode(value)
    except TypeError:
        raise TypeError(f"{argument}: expected str, bytes or os.PathLike, got "
                        f"{type(value).__name__}") from None
    if b"\0" in encoded:
        raise ValueError(f"{argument}: the name {value!r} holds a NUL byte")
    return encoded


def text(value, argument):
    if not isinstance(value, str):
        raise TypeError(f"{argument}: expected str, got {type(value).__name__}")
    return value


def _short_repr(value):
    shown = repr(value)
    return shown if len(shown) <= 40 else shown[:37] + "..."


def warn_nan_rows(core, function, value, effects, threads_argument, masks=None,
                  stacklevel=3):
    """One warning for the call when the table `value` has rows holding
    NaN: how many, and for each group of columns in `effects` (a list of
    (column numbers, what such rows do)) how many of them have one there.
    `masks` ({columns holding NaN as bits: rows}, as the core's nan_rows
    gives it) when the call has found them already, else they are counted
    here. `stacklevel` as for table()."""
    if masks is None:
        array = np.asarray(value)
        if array.dtype.kind != "f" or array.ndim != 2 or array.shape[0] == 0:
            return
        masks = core.nan_rows(array, threads_argument)
    if not masks:
        return
    rows = sum(masks.values())
    total = len(value)
    parts = []
    for columns, what in effects:
        bits = sum(1 << c for c in columns)
        count = sum(n for mask, n in masks.items() if mask & bits)
        if count:
            parts.append(f"{count} {what}")
    warnings.warn(f"voftools.{function}: {rows} of {total} rows hold NaN: " + "; ".join(parts),
                  UserWarning, stacklevel=stacklevel)
