"""The result types of voftools: read-only records of named fields that
pickle (so that multiprocessing, joblib and dask.distributed can hand them
back from a worker) and compare equal when every field has the same value
bit for bit, arrays included.

A new result type is a subclass naming its fields and their documentation:

    class DistanceResult(Result):
        "What distance() computes; the fields are read-only."
        __slots__ = ()
        _fields = {"near": "(m, 5) float64: ...", "row_count": "Rows of the table."}

and is made from what the compiled core returns (a dict, or an object with
those attributes) with DistanceResult.from_core(value)."""

import struct

import numpy as np


def _rebuild(result_type, values, float_bits=None):
    """The inverse of Result.__reduce__: the floats among `values` are
    taken from `float_bits`, which keeps every bit of them (pickle's
    protocol 0 writes a float as text, which drops the sign of a NaN)."""
    values = list(values)
    if float_bits is not None:
        floats = iter(struct.unpack(f"<{len(float_bits) // 8}d", float_bits))
        values = [next(floats) if type(v) is float else v for v in values]
    result = object.__new__(result_type)
    object.__setattr__(result, "_values", tuple(values))
    return result


def _same(a, b):
    """The same value bit for bit: arrays of the same shape, type and bytes,
    numbers of the same type and bits (a NaN equals itself)."""
    if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
        return (isinstance(a, np.ndarray) and isinstance(b, np.ndarray) and a.shape == b.shape
                and a.dtype == b.dtype and a.tobytes() == b.tobytes())
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return struct.pack("<d", a) == struct.pack("<d", b)
    return a == b


def _field(index, doc):
    return property(lambda self: self._values[index], doc=doc)


class Result:
    """A read-only record of named fields (see the module's documentation)."""

    __slots__ = ("_values",)
    _fields: dict = {}

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        for index, (name, doc) in enumerate(cls._fields.items()):
            setattr(cls, name, _field(index, doc))

    @classmethod
    def from_core(cls, value):
        """The result of the fields of `value`, a dict or an object with them."""
        if isinstance(value, dict):
            return _rebuild(cls, (value[name] for name in cls._fields))
        return _rebuild(cls, (getattr(value, name) for name in cls._fields))

    def __setattr__(self, name, value):
        raise AttributeError(f"{type(self).__name__}.{name} is read-only")

    def __delattr__(self, name):
        raise AttributeError(f"{type(self).__name__}.{name} is read-only")

    def __reduce__(self):
        floats = [v for v in self._values if type(v) is float]
        return _rebuild, (type(self), self._values, struct.pack(f"<{len(floats)}d", *floats))

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return all(_same(a, b) for a, b in zip(self._values, other._values))

    __hash__ = None

    def _asdict(self):
        """The fields by name, in order."""
        return dict(zip(self._fields, self._values))

    def __repr__(self):
        shown = []
        for name, value in zip(self._fields, self._values):
            if isinstance(value, np.ndarray):
                shown.append(f"{name}=<{' x '.join(map(str, value.shape)) or 'scalar'} array>")
            else:
                shown.append(f"{name}={value!r}")
        return f"<{type(self).__name__} {' '.join(shown)}>"
