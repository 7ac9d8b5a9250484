"""voftools.profile against vof-profile (the same numbers, bit for bit, and a
table that pandas reads as written) and against a two-pass reference summed
exactly with math.fsum on adversarial data."""

import math
import pathlib
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

import voftools
from conftest import run_program

COLUMNS = ["lo", "hi", "centre", "rows", "weight", "mean_u", "mean_v", "mean_w", "rms_u",
           "rms_v", "rms_w", "cov_uv", "cov_uw", "cov_vw", "tke", "sem_u", "sem_v", "sem_w",
           "n_eff"]


def awkward_ensemble(rng, n):
    e = np.column_stack([rng.normal(1.0, 0.1, n), rng.normal(0.0, 1.0, n),
                         rng.normal(0.0, 1.0, n), rng.uniform(0.0, 1.0, n),
                         rng.uniform(-0.12, 0.12, n)])
    specials = [np.nan, np.inf, -np.inf, 0.0, -0.0, 1e300]
    for _ in range(20):
        e[rng.integers(n), rng.integers(5)] = specials[rng.integers(len(specials))]
    e[:50, 4] = 0.0
    return e


def same(a, b):
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    return a.shape == b.shape and bool(np.all((a == b) | (np.isnan(a) & np.isnan(b))))


@pytest.mark.parametrize("bins", [{"edges": "-0.1:0.1:7"}, {"fixed": ("0.01", "0.1")}])
def test_the_module_gives_the_programs_numbers_and_pandas_reads_its_table(tmp_path, bins):
    rng = np.random.default_rng(26)
    e = awkward_ensemble(rng, 20000)
    np.savetxt(tmp_path / "ensemble", e, fmt="%.17g")
    table = tmp_path / "profile.tsv"
    if "edges" in bins:
        arguments = ["--edges", bins["edges"]]
        lo, hi, n = (float(x) for x in bins["edges"].split(":"))
        n = int(n)
        edges = [lo + i * ((hi - lo) / n) for i in range(n)] + [hi]
        r = voftools.profile(e, edges=edges)
    else:
        arguments = ["--fixed", *bins["fixed"]]
        r = voftools.profile(e, fixed=tuple(float(x) for x in bins["fixed"]), threads=3)
    run_program("vof-profile", [*arguments, "-o", table], tmp_path)
    # pandas' own reading: every column, numbers as numbers, NaN as NaN
    # (its fast parser may miss the last few bits); Python's own conversion
    # gives back every double as written.
    read = pd.read_csv(table, sep="\t")
    assert list(read.columns) == COLUMNS
    assert list(r.keys()) == COLUMNS
    assert read["rows"].dtype == np.int64
    exact = pd.read_csv(table, sep="\t", float_precision="round_trip")
    for c in COLUMNS:
        assert read[c].dtype in (np.float64, np.int64), c
        np.testing.assert_allclose(read[c].to_numpy(), r[c], rtol=1e-9, atol=0, equal_nan=True)
        assert same(exact[c].to_numpy(), r[c]), c
    for threads in (1, 8):
        again = voftools.profile(e, threads=threads, **({"edges": edges} if "edges" in bins else
                                                       {"fixed": (0.01, 0.1)}))
        assert all(same(again[c], r[c]) for c in COLUMNS)


def test_named_columns_are_taken_by_name_and_bad_calls_raise():
    rng = np.random.default_rng(3)
    e = awkward_ensemble(rng, 1000)
    expected = voftools.profile(e, edges=[-0.1, 0.0, 0.1])
    frame = pd.DataFrame(e, columns=["u", "v", "w", "weight", "distance"])
    shuffled = frame[["distance", "weight", "u", "w", "v"]]
    by_name = voftools.profile(shuffled, edges=np.array([-0.1, 0.0, 0.1]))
    assert all(same(by_name[c], expected[c]) for c in COLUMNS)
    structured = np.zeros(len(e), dtype=[(n, "f8") for n in ["distance", "u", "v", "w", "weight"]])
    for i, n in enumerate(["u", "v", "w", "weight", "distance"]):
        structured[n] = e[:, i]
    assert all(same(voftools.profile(structured, edges=[-0.1, 0.0, 0.1])[c], expected[c])
               for c in COLUMNS)
    for kwargs in [{}, {"edges": [0, 1], "fixed": (1, 1)}, {"edges": [1, 0]}, {"edges": [0]},
                   {"edges": [0, np.nan, 1]}, {"fixed": (1, 2, 3)}, {"edges": [0, 1], "threads": 0}]:
        with pytest.raises(ValueError):
            voftools.profile(e, **kwargs)
    with pytest.raises(ValueError):
        voftools.profile(e[:, :4], edges=[0, 1])
    with pytest.raises(ValueError):
        voftools.profile(frame.drop(columns=["w"]), edges=[0, 1])


def split(a):
    """a as hi + lo, each of at most 26 significant bits (Veltkamp), so that
    the products of the parts are exact."""
    c = 134217729.0 * a
    hi = c - (c - a)
    return hi, a - hi


def exact_sum(parts):
    """The sum of the concatenated arrays, exactly, as a Fraction of the
    leading double and the remainder (both by math.fsum)."""
    values = np.concatenate(parts)
    hi = math.fsum(values)
    lo = math.fsum(np.concatenate([values, [-hi]]))
    return Fraction(hi) + Fraction(lo)


def exact_products(a, b):
    ah, al = split(a)
    bh, bl = split(b)
    return [ah * bh, ah * bl, al * bh, al * bl]


def fsum_reference(u, v, w, x):
    """Weighted means, RMS deviations, covariances and kinetic energy, two
    passes summed with math.fsum: the means first (from exact products, kept
    to more digits than a double holds, since a mean of 1e8 rounded to double
    is off by up to 7e-9, which is in the fifth digit of the deviations),
    then the deviations from those means."""
    W = exact_sum([x])
    means = [exact_sum(exact_products(x, c)) / W for c in (u, v, w)]
    d = []
    for c, m in zip((u, v, w), means):
        m_hi = float(m)
        d.append((c - m_hi) - float(m - Fraction(m_hi)))
    Wf = float(W)
    var = [math.fsum(x * di * di) / Wf for di in d]
    cov = [math.fsum(x * d[i] * d[j]) / Wf for i, j in ((0, 1), (0, 2), (1, 2))]
    return [float(m) for m in means], [math.sqrt(s) for s in var], cov, 0.5 * math.fsum(var)


def adversarial(rows, seed):
    rng = np.random.default_rng(seed)
    u = 1e8 + rng.normal(0.0, 1e-3, rows)
    v = -3e7 + rng.normal(0.0, 1e-2, rows)
    w = rng.normal(0.0, 1.0, rows)
    x = np.exp(rng.uniform(math.log(1e-6), math.log(1e6), rows))
    d = rng.uniform(-1.0, 1.0, rows)
    return np.column_stack([u, v, w, x, d])


def check_accuracy(rows, seed, tmp_path=None):
    e = adversarial(rows, seed)
    edges = [-1.0, -0.5, 0.0, 0.5, 1.0]
    r = voftools.profile(e, edges=edges)
    worst_mean = worst_second = 0.0
    for b in range(4):
        inside = (e[:, 4] >= edges[b]) & ((e[:, 4] < edges[b + 1]) | (b == 3))
        u, v, w, x = (e[inside, c] for c in range(4))
        means, rms, cov, tke = fsum_reference(u, v, w, x)
        for m, s, name in zip(means, rms, ("u", "v", "w")):
            worst_mean = max(worst_mean, abs(r["mean_" + name][b] - m) / max(abs(m), s))
            worst_second = max(worst_second, abs(r["rms_" + name][b] - s) / s)
        for c, name in zip(cov, ("uv", "uw", "vw")):
            # relative to the product of the RMS deviations, the covariance's own scale
            scale = max(abs(c), 1e-300)
            worst_second = max(worst_second, abs(r["cov_" + name][b] - c) / scale)
        worst_second = max(worst_second, abs(r["tke"][b] - tke) / tke)
        assert r["rows"][b] == inside.sum()
    assert worst_mean <= 1e-14, worst_mean
    assert worst_second <= 1e-9, worst_second
    # Plain sums in double, in order, as a single pass would take them, miss
    # the RMS deviation of u by far more.
    u, x = e[:, 0], e[:, 3]
    naive_mean = np.cumsum(x * u)[-1] / np.cumsum(x)[-1]
    naive_rms = math.sqrt(np.cumsum(x * (u - naive_mean) ** 2)[-1] / np.cumsum(x)[-1])
    exact_rms = fsum_reference(u, e[:, 1], e[:, 2], x)[1][0]
    assert abs(naive_rms - exact_rms) / exact_rms > 1e-8
    return worst_mean, worst_second


def test_adversarial_data_keeps_its_digits():
    check_accuracy(200_000, 1)


@pytest.mark.slow
def test_adversarial_data_of_ten_million_rows_keeps_its_digits():
    worst_mean, worst_second = check_accuracy(10_000_000, 2)
    print(f"worst mean error {worst_mean:.3g}, worst second-moment error {worst_second:.3g}")
