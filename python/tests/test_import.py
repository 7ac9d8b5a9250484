"""vof-import on meshes that meshio writes from an analytic field, its cell
geometry on every cell type, its options and its failures."""

import os

import meshio
import numpy as np
import pytest

from conftest import BIN_DIR, VOF_IMPORT, run, run_program

FORMATS = [("vtu", {}), ("vtk", {"binary": True}), ("vtk", {"binary": False}), ("xdmf", {})]


def stretched_axis(count, length, ratio):
    """Cell faces along one axis, each cell `ratio` times the one before."""
    sizes = ratio ** np.arange(count)
    return np.concatenate([[0.0], np.cumsum(sizes / sizes.sum() * length)])


class WavyField:
    """A box of hexahedra on stretched axes with a wavy interface: the
    fraction of each cell from its centre's height above the surface,
    including values a little outside [0, 1] as solvers leave them, and an
    analytic velocity."""

    def __init__(self, nx=12, ny=10, nz=6):
        self.x = stretched_axis(nx, 2.0, 1.15)
        self.y = stretched_axis(ny, 1.0, 0.9)
        self.z = stretched_axis(nz, 0.6, 1.2)
        self.length = (2.0, 1.0, 0.6)
        px, py, pz = np.meshgrid(self.x, self.y, self.z, indexing="ij")
        self.points = np.column_stack([px.ravel(), py.ravel(), pz.ravel()])

        def node(i, j, k):
            return (i * len(self.y) + j) * len(self.z) + k

        cells, low, high = [], [], []
        for i in range(nx):
            for j in range(ny):
                for k in range(nz):
                    cells.append([node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k),
                                  node(i, j + 1, k), node(i, j, k + 1), node(i + 1, j, k + 1),
                                  node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)])
                    low.append((self.x[i], self.y[j], self.z[k]))
                    high.append((self.x[i + 1], self.y[j + 1], self.z[k + 1]))
        self.cells = np.array(cells)
        low, high = np.array(low), np.array(high)
        self.centre = (low + high) / 2
        edges = high - low
        self.volume = edges[:, 0] * edges[:, 1] * edges[:, 2]
        cx, cy, cz = self.centre.T
        surface = 0.75 + 0.12 * np.sin(3.0 * cx) * np.cos(5.0 * cz)
        self.fraction = np.clip(0.5 + (surface - cy) / edges[:, 1], 0.0, 1.0)
        empty = np.flatnonzero(self.fraction == 0.0)
        full = np.flatnonzero(self.fraction == 1.0)
        self.fraction[empty[::7]] = -1.4e-05
        self.fraction[full[::5]] = 1 + 1e-12
        self.velocity = np.column_stack([np.sin(cx), cy * cz, np.cos(cz) - cx])

    def phase(self, full=1.0, tolerance=1e-6, signed=False):
        f = self.fraction
        interface = (2 * f - 1) * full if signed else np.zeros_like(f)
        return np.where(f >= 1 - tolerance, full, np.where(f <= tolerance, -full, interface))

    def table(self, **phase_options):
        return np.column_stack([self.centre, self.velocity, self.volume,
                                self.phase(**phase_options), np.zeros(len(self.volume))])

    def mesh(self):
        return meshio.Mesh(self.points, [("hexahedron", self.cells)],
                           cell_data={"alpha.water": [self.fraction], "U": [self.velocity],
                                      "p": [self.centre[:, 1]]})


def write_mesh(tmp_path, mesh, extension, options):
    path = tmp_path / f"mesh.{extension}"
    meshio.write(path, mesh, **options)
    return path


def vof_import(tmp_path, *arguments, check=True):
    return run([VOF_IMPORT, *arguments], tmp_path, check=check)


def same_bits(a, b):
    return a.shape == b.shape and a.tobytes() == b.tobytes()


@pytest.mark.parametrize("extension, options", FORMATS)
def test_analytic_field_imports_exactly(tmp_path, voftools, extension, options):
    field = WavyField()
    path = write_mesh(tmp_path, field.mesh(), extension, options)
    result = vof_import(tmp_path, path, "--fraction", "alpha.water", "--velocity", "U",
                        "-o", "input")
    imported = voftools.read_table(tmp_path / "input", 9)
    expected = field.table()
    assert same_bits(imported, expected)
    assert abs(imported[:, 6].sum() - np.prod(field.length)) <= 1e-14 * np.prod(field.length)
    assert set(np.unique(imported[:, 7])) == {-1.0, 0.0, 1.0}
    assert b"area column is 0" in result.stderr

    # gapfinder.out on the imported input and on the same field built here.
    z_spacing, max_distance = result.stdout.split()[1:3]
    run_program("gapfinder.out", [z_spacing, max_distance, 0], tmp_path)
    imported_output = (tmp_path / "output").read_bytes()
    imported_area = (tmp_path / "_Area_ULeye").read_bytes()
    voftools.write_table(tmp_path / "input", expected, fmt="shortest")
    run_program("gapfinder.out", [z_spacing, max_distance, 0], tmp_path)
    assert imported_output == (tmp_path / "output").read_bytes()
    assert imported_area == (tmp_path / "_Area_ULeye").read_bytes()
    assert voftools.gapfinder(expected, float(z_spacing), float(max_distance)).vof_count > 0


def test_suggested_z_spacing_is_the_layer_spacing(tmp_path):
    field = WavyField(nx=4, ny=4, nz=5)
    path = write_mesh(tmp_path, field.mesh(), "vtu", {})
    words = vof_import(tmp_path, path, "--fraction", "alpha.water", "--velocity",
                       "U").stdout.split()
    assert words[0] == b"gapfinder.out" and words[3] == b"0"
    layers = np.unique(field.centre[:, 2])
    assert float(words[1]) == pytest.approx(np.median(np.diff(layers)), rel=1e-5)


@pytest.mark.parametrize("options, phase_options", [
    (["--full-phase", "-1"], {"full": -1.0}),
    (["--tolerance", "0.1"], {"tolerance": 0.1}),
    (["--interface-phase", "signed"], {"signed": True}),
    (["--interface-phase", "signed", "--full-phase", "-1", "--tolerance", "0"],
     {"signed": True, "full": -1.0, "tolerance": 0.0}),
])
def test_phase_options(tmp_path, voftools, options, phase_options):
    field = WavyField(nx=5, ny=8, nz=2)
    path = write_mesh(tmp_path, field.mesh(), "vtu", {})
    vof_import(tmp_path, path, "--fraction", "alpha.water", "--velocity", "U", *options)
    imported = voftools.read_table(tmp_path / "input", 9)
    assert same_bits(imported[:, 7], field.phase(**phase_options))


def test_area_and_point_data(tmp_path, voftools):
    field = WavyField(nx=4, ny=3, nz=2)
    mesh = field.mesh()
    # A linear velocity at the points: its mean over a box's corners is its
    # value at the centre.
    mesh.point_data["Upoint"] = field.points * np.array([1.0, 2.0, -3.0])
    mesh.cell_data["interfaceArea"] = [np.arange(len(field.cells)) * 0.25]
    path = write_mesh(tmp_path, mesh, "vtu", {})
    result = vof_import(tmp_path, path, "--fraction", "alpha.water", "--velocity", "Upoint",
                        "--area", "interfaceArea")
    imported = voftools.read_table(tmp_path / "input", 9)
    assert b"point data" in result.stderr and b"area column is 0" not in result.stderr
    assert np.allclose(imported[:, 3:6], field.centre * np.array([1.0, 2.0, -3.0]),
                       rtol=1e-14, atol=1e-15)
    assert same_bits(imported[:, 8], np.arange(len(field.cells)) * 0.25)


def unit_cube_cells():
    """A unit cube cut into cells of each type, in alternating blocks (as a
    refined mesh gives), with their known volumes and centroids."""
    points = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0],
                       [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1],
                       [0.5, 0.5, 0.5], [2, 0, 0], [2, 1, 0], [2, 0, 1], [2, 1, 1],
                       [3, 0, 0], [3.5, 1, 0], [3, 0, 1], [3.5, 1, 1]], dtype=float)
    blocks = [
        ("pyramid", [[0, 1, 2, 3, 8]], [1 / 6], [[0.5, 0.5, 0.125]]),
        ("tetra", [[0, 1, 3, 4]], [1 / 6], [[0.25, 0.25, 0.25]]),
        ("wedge", [[1, 9, 10, 5, 11, 12]], [0.5], [[5 / 3, 1 / 3, 0.5]]),
        # A prism on a trapezoid with parallel sides 1 and 1.5.
        ("hexahedron", [[9, 13, 14, 10, 11, 15, 16, 12]], [1.25], [[79 / 30, 8 / 15, 0.5]]),
        ("pyramid", [[4, 5, 6, 7, 8]], [1 / 6], [[0.5, 0.5, 0.875]]),
    ]
    return points, blocks


def test_every_cell_type_in_file_order(tmp_path, voftools):
    points, blocks = unit_cube_cells()
    cells = [(kind, np.array(c)) for kind, c, _, _ in blocks]
    count = sum(len(c) for _, c, _, _ in blocks)
    order = np.arange(count, dtype=float)
    offsets = np.cumsum([0] + [len(c) for _, c, _, _ in blocks])
    cell_data = {"f": [order[offsets[b]:offsets[b + 1]] / count for b in range(len(blocks))],
                 "U": [np.column_stack([order[offsets[b]:offsets[b + 1]]] * 3)
                       for b in range(len(blocks))]}
    mesh = meshio.Mesh(points, cells, cell_data=cell_data)
    path = write_mesh(tmp_path, mesh, "vtu", {})
    vof_import(tmp_path, path, "--fraction", "f", "--velocity", "U")
    imported = voftools.read_table(tmp_path / "input", 9)
    assert np.array_equal(imported[:, 3], order), "rows are not in the file's cell order"
    volumes = np.concatenate([v for _, _, v, _ in blocks])
    centroids = np.concatenate([c for _, _, _, c in blocks])
    assert np.allclose(imported[:, 6], volumes, rtol=1e-14, atol=0)
    assert np.allclose(imported[:, :3], centroids, rtol=1e-14, atol=1e-15)


def test_a_warped_hexahedron_has_its_trilinear_volume(tmp_path, voftools):
    # The unit cube with one top corner raised by h: the trilinear map is
    # x = a, y = b, z = c (1 + h a b) on the unit cube, its Jacobian
    # determinant 1 + h a b, so the volume is 1 + h / 4, the x moment
    # 1/2 + h/6 and the z moment (1 + h/2 + h^2/9) / 2.
    h = 0.4
    points = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0],
                       [0, 0, 1], [1, 0, 1], [1, 1, 1 + h], [0, 1, 1]], dtype=float)
    mesh = meshio.Mesh(points, [("hexahedron", np.array([range(8)]))],
                       cell_data={"f": [np.array([1.0])], "U": [np.zeros((1, 3))]})
    path = write_mesh(tmp_path, mesh, "vtu", {})
    vof_import(tmp_path, path, "--fraction", "f", "--velocity", "U")
    row = voftools.read_table(tmp_path / "input", 9)[0]
    volume = 1 + h / 4
    assert row[6] == pytest.approx(volume, rel=1e-14)
    assert row[0] == pytest.approx((0.5 + h / 6) / volume, rel=1e-14)
    assert row[1] == pytest.approx((0.5 + h / 6) / volume, rel=1e-14)
    assert row[2] == pytest.approx(0.5 * (1 + h / 2 + h * h / 9) / volume, rel=1e-14)


def test_distance_mesh_holds_every_cells_distance(tmp_path, voftools):
    field = WavyField()
    path = write_mesh(tmp_path, field.mesh(), "vtu", {})
    vof_import(tmp_path, path, "--fraction", "alpha.water", "--velocity", "U",
               "--distance-mesh", "distance.vtu", "--z-spacing", "0.1", "--max-distance", "0.3")
    back = meshio.read(tmp_path / "distance.vtu")
    r = voftools.gapfinder(field.table(), 0.1, 0.3)
    got = np.concatenate(back.cell_data["signed_distance"])
    assert same_bits(got, r.distance)
    assert same_bits(np.concatenate(back.cell_data["U"]), field.velocity)
    assert np.array_equal(back.points, field.points)
    assert r.vof_count > 0 and np.count_nonzero(got) > 0


@pytest.mark.parametrize("to, phase", [("cells", "zero"), ("surface", "signed")])
def test_distance_mesh_as_vof_distance_measures(tmp_path, voftools, to, phase):
    """--distance-mesh with --to holds vof-distance's distance of every
    cell, needs no --z-spacing, and says what the distance stages warn of."""
    field = WavyField()
    path = write_mesh(tmp_path, field.mesh(), "vtu", {})
    vof_import(tmp_path, path, "--fraction", "alpha.water", "--velocity", "U", "-o", "table",
               "--interface-phase", phase, "--distance-mesh", "distance.vtu",
               "--max-distance", "0.3", "--to", to)
    back = meshio.read(tmp_path / "distance.vtu")
    r = voftools.distance(voftools.read_table(tmp_path / "table", 9), 0.3, to=to)
    got = np.concatenate(back.cell_data["signed_distance"])
    assert same_bits(got, r.distance) and r.vof_count > 0 and np.count_nonzero(got) > 0
    # The same mesh all liquid: no interface at all, which is said.
    flooded = field.mesh()
    flooded.cell_data["alpha.water"] = [np.ones(len(field.cells))]
    path = write_mesh(tmp_path, flooded, "vtu", {})
    said = vof_import(tmp_path, path, "--fraction", "alpha.water", "--velocity", "U", "-o",
                      "table", "--interface-phase", phase, "--distance-mesh", "distance.vtu",
                      "--max-distance", "0.3", "--to", "cells")
    assert b"vof-import: no interface vector" in said.stderr


def test_without_the_module_the_table_is_the_same(tmp_path):
    field = WavyField(nx=4, ny=5, nz=3)
    mesh = field.mesh()
    # Values whose shortest text takes every form: exponents, long fixed
    # numbers, signed zeros, subnormals, NaN and infinities.
    rng = np.random.default_rng(8)
    count = len(field.cells)
    bits = rng.integers(0, 2 ** 64, size=(count, 3), dtype=np.uint64).view(np.float64)
    special = np.array([0.0, -0.0, 1e15, 1e16, 123456789.0, 1e-5, 5e-324, np.nan, -np.inf,
                        2.0 ** 70, 0.1, 1 / 3, -1e22, 100.0, 1e21])
    bits[:len(special), 0] = special
    mesh.cell_data["U"] = [bits]
    path = write_mesh(tmp_path, mesh, "vtu", {})
    vof_import(tmp_path, path, "--fraction", "alpha.water", "--velocity", "U", "-o", "with")
    env = {"PYTHONPATH": ""}
    run([VOF_IMPORT, path, "--fraction", "alpha.water", "--velocity", "U", "-o", "without"],
        tmp_path, env=env)
    assert (tmp_path / "with").read_bytes() == (tmp_path / "without").read_bytes()
    failed = run([VOF_IMPORT, path, "--fraction", "alpha.water", "--velocity", "U",
                  "--distance-mesh", "d.vtu", "--z-spacing", "1", "--max-distance", "1"],
                 tmp_path, env=env, check=False)
    assert failed.returncode == 1 and b"voftools" in failed.stderr


def flat_mesh():
    points = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], dtype=float)
    return meshio.Mesh(points, [("quad", np.array([[0, 1, 2, 3]]))],
                       cell_data={"f": [np.array([0.5])], "U": [np.zeros((1, 3))]})


POLYHEDRON_VTU = """<?xml version="1.0"?>
<VTKFile type="UnstructuredGrid" version="1.0" byte_order="LittleEndian">
<UnstructuredGrid><Piece NumberOfPoints="8" NumberOfCells="2">
<Points><DataArray type="Float64" NumberOfComponents="3" format="ascii">
0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1</DataArray></Points>
<Cells>
<DataArray type="Int64" Name="connectivity" format="ascii">0 1 2 3 4 5 6 7 0 1 2 4</DataArray>
<DataArray type="Int64" Name="offsets" format="ascii">8 12</DataArray>
<DataArray type="UInt8" Name="types" format="ascii">42 10</DataArray>
<DataArray type="Int64" Name="faces" format="ascii">
6 4 0 3 2 1 4 4 5 6 7 4 0 1 5 4 4 1 2 6 5 4 2 3 7 6 4 3 0 4 7</DataArray>
<DataArray type="Int64" Name="faceoffsets" format="ascii">31 -1</DataArray>
</Cells>
<CellData><DataArray type="Float64" Name="f" format="ascii">1 0</DataArray></CellData>
</Piece></UnstructuredGrid></VTKFile>
"""


@pytest.mark.parametrize("case, arguments, message", [
    ("missing fraction", ["--fraction", "alpha", "--velocity", "U"],
     b"no field 'alpha' for the volume fraction; its cell fields: U, alpha.water, p; "
     b"its point fields: (none)"),
    ("missing velocity", ["--fraction", "alpha.water", "--velocity", "V"], b"no field 'V'"),
    ("scalar velocity", ["--fraction", "alpha.water", "--velocity", "p"],
     b"cell field 'p' has 1 component; the velocity needs 3"),
    ("vector fraction", ["--fraction", "U", "--velocity", "U"],
     b"cell field 'U' has 3 components; the volume fraction needs 1"),
    ("no cells", ["--fraction", "f", "--velocity", "U"], b"holds no cells"),
    ("flat cells", ["--fraction", "f", "--velocity", "U"], b"quad cells, which have no volume"),
    ("not a mesh", ["--fraction", "f", "--velocity", "U"], b"cannot read"),
    ("missing file", ["--fraction", "f", "--velocity", "U"], b"No such file or directory"),
    ("polyhedra", ["--fraction", "f", "--velocity", "f", "--reader", "meshio"],
     b"read it with VTK"),
    ("bad tolerance", ["--fraction", "f", "--velocity", "U", "--tolerance", "0.7"],
     b"--tolerance"),
    ("distance mesh alone", ["--fraction", "f", "--velocity", "U", "--distance-mesh", "x.vtu"],
     b"--distance-mesh needs --max-distance"),
    ("distance mesh without z", ["--fraction", "f", "--velocity", "U", "--distance-mesh", "x.vtu",
                                 "--max-distance", "1"],
     b"--distance-mesh needs --z-spacing (or --to cells|surface)"),
    ("to alone", ["--fraction", "f", "--velocity", "U", "--to", "cells"],
     b"--to applies to --distance-mesh"),
    ("surface without fractions", ["--fraction", "f", "--velocity", "U", "--distance-mesh",
                                   "x.vtu", "--max-distance", "1", "--to", "surface"],
     b"--to surface needs the fractions in the phase column: --interface-phase signed"),
])
def test_failures_say_what_is_wrong(tmp_path, case, arguments, message):
    # meshio reads a mesh without cells back from XDMF only.
    path = tmp_path / ("mesh.xdmf" if case == "no cells" else "mesh.vtu")
    if case in ("missing fraction", "missing velocity", "scalar velocity", "vector fraction",
                "bad tolerance", "distance mesh alone", "distance mesh without z", "to alone",
                "surface without fractions"):
        meshio.write(path, WavyField(nx=2, ny=2, nz=2).mesh())
    elif case == "no cells":
        meshio.write(path, meshio.Mesh(np.zeros((3, 3)), []))
    elif case == "flat cells":
        meshio.write(path, flat_mesh())
    elif case == "not a mesh":
        path.write_text("<VTKFile> this is not a mesh")
    elif case == "polyhedra":
        path.write_text(POLYHEDRON_VTU)
    (tmp_path / "input").write_text("old\n")
    result = vof_import(tmp_path, path, *arguments, check=False)
    assert result.returncode in (1, 2), result
    assert message in result.stderr, result.stderr
    assert b"Traceback" not in result.stderr
    assert (tmp_path / "input").read_text() == "old\n", "a failed import replaced the old input"


def test_help_and_version(tmp_path, voftools):
    usage = vof_import(tmp_path, "--help").stdout
    for option in (b"--fraction", b"--velocity", b"--area", b"--full-phase", b"--tolerance",
                   b"--interface-phase", b"--distance-mesh", b"--z-spacing", b"--max-distance",
                   b"--keep-degenerate", b"--length-scale", b"--reader", b"--block", b"--time",
                   b"--times", b"--snapshots"):
        assert option in usage
    version = vof_import(tmp_path, "--version").stdout.decode().split()
    assert version == ["vof-import", "(vof-tools)", voftools.__version__]
    gapfinder = run([BIN_DIR / "gapfinder.out", "--version"], tmp_path).stdout.decode().split()
    assert gapfinder == ["gapfinder.out", "(vof-tools)", voftools.__version__]
    assert os.access(VOF_IMPORT, os.X_OK)


def test_an_install_puts_the_module_where_vof_import_and_python_find_it(tmp_path):
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", BIN_DIR.parent, "--prefix", prefix], tmp_path)
    modules = list(prefix.glob("lib/python3*/site-packages/voftools/__init__.py"))
    assert len(modules) == 1
    found = run(["/usr/bin/python3", "-c", "import voftools; print(voftools.__file__)"],
                tmp_path, env={"PYTHONPATH": str(modules[0].parent.parent)})
    assert found.stdout.decode().strip() == str(modules[0])
    path = write_mesh(tmp_path, WavyField(nx=3, ny=3, nz=2).mesh(), "vtu", {})
    run([prefix / "bin" / "vof-import", path, "--fraction", "alpha.water", "--velocity", "U",
         "--distance-mesh", "d.vtu", "--z-spacing", "0.3", "--max-distance", "1"],
        tmp_path, env={"PYTHONPATH": ""})
    assert "signed_distance" in meshio.read(tmp_path / "d.vtu").cell_data


def test_legacy_structured_points(tmp_path, voftools):
    """A legacy VTK image (structured points): cells in x-fastest order."""
    (tmp_path / "image.vtk").write_text(
        "# vtk DataFile Version 3.0\nimage\nASCII\nDATASET STRUCTURED_POINTS\n"
        "DIMENSIONS 3 3 2\nORIGIN 1 -1 0\nSPACING 0.5 0.25 2\nCELL_DATA 4\n"
        "SCALARS alpha double 1\nLOOKUP_TABLE default\n0 0.5 1 1\n"
        "VECTORS U double\n1 0 0 2 0 0 3 0 0 4 0 0\n")
    vof_import(tmp_path, "image.vtk", "--fraction", "alpha", "--velocity", "U")
    expected = np.array([[1.25, -0.875, 1, 1, 0, 0, 0.25, -1, 0],
                         [1.75, -0.875, 1, 2, 0, 0, 0.25, 0, 0],
                         [1.25, -0.625, 1, 3, 0, 0, 0.25, 1, 0],
                         [1.75, -0.625, 1, 4, 0, 0, 0.25, 1, 0]])
    assert same_bits(voftools.read_table(tmp_path / "input", 9), expected)
