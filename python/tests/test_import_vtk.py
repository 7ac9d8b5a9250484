"""vof-import on files written with VTK itself (image, rectilinear,
structured and unstructured grids, parallel pieces, multi-block files,
polyhedra), the two readers against each other, and what a run may write:
outputs that are inputs, failed writes, cells without a volume, units."""

import os
import resource
import signal

import meshio
import numpy as np
import pytest
import vtkmodules.vtkCommonCore as vtk_core
import vtkmodules.vtkCommonDataModel as vtk_model
import vtkmodules.vtkFiltersCore as vtk_filters
import vtkmodules.vtkFiltersGeometry as vtk_geometry
import vtkmodules.vtkFiltersVerdict as vtk_verdict
import vtkmodules.vtkIOXML as vtk_xml
from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy

from conftest import VOF_IMPORT, run
from test_import import WavyField, unit_cube_cells

# Dyadic, so that every reader and every grid type gives the same points.
SHAPE = (6, 5, 4)
ORIGIN = (-0.5, 0.25, 1.0)
SPACING = (0.125, 0.25, 0.0625)


def vof_import(cwd, *arguments, check=True, env=None, preexec=None):
    if preexec is None:
        return run([VOF_IMPORT, *arguments], cwd, check=check, env=env)
    import subprocess
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([str(a) for a in [VOF_IMPORT, *arguments]], cwd=cwd, env=full_env,
                          capture_output=True, timeout=300, preexec_fn=preexec)


def read_table(path):
    return np.loadtxt(path, ndmin=2)


def with_fields(data, cell_count):
    """Cell fields f (a fraction with empty, full and interface cells, NaN
    free) and U, and a point field, on a VTK data set."""
    index = np.arange(cell_count, dtype=float)
    fraction = np.clip(np.sin(index * 0.37) * 1.5, 0.0, 1.0)
    velocity = np.column_stack([index, -index, 0.5 * index])
    for name, values in (("f", fraction), ("U", velocity)):
        array = numpy_to_vtk(values, deep=1)
        array.SetName(name)
        data.GetCellData().AddArray(array)
    if isinstance(data, vtk_model.vtkPointSet):
        points = vtk_to_numpy(data.GetPoints().GetData())
        q = numpy_to_vtk(points[:, 0].copy(), deep=1)
        q.SetName("q")
        data.GetPointData().AddArray(q)
    return fraction


def image():
    data = vtk_model.vtkImageData()
    data.SetDimensions(*(n + 1 for n in SHAPE))
    data.SetOrigin(*ORIGIN)
    data.SetSpacing(*SPACING)
    return data


def axes():
    return [np.array([o + i * s for i in range(n + 1)]) for o, s, n in zip(ORIGIN, SPACING, SHAPE)]


def rectilinear(coordinates=None):
    coordinates = coordinates or axes()
    data = vtk_model.vtkRectilinearGrid()
    data.SetDimensions(*(len(c) for c in coordinates))
    setters = (data.SetXCoordinates, data.SetYCoordinates, data.SetZCoordinates)
    for setter, values in zip(setters, coordinates):
        setter(numpy_to_vtk(values, deep=1))
    return data


def grid_points(coordinates):
    x, y, z = np.meshgrid(*coordinates, indexing="ij")
    # VTK's structured order: x fastest.
    return np.column_stack([x.transpose(2, 1, 0).ravel(), y.transpose(2, 1, 0).ravel(),
                            z.transpose(2, 1, 0).ravel()])


def structured(coordinates=None):
    coordinates = coordinates or axes()
    data = vtk_model.vtkStructuredGrid()
    data.SetDimensions(*(len(c) for c in coordinates))
    points = vtk_core.vtkPoints()
    points.SetData(numpy_to_vtk(grid_points(coordinates), deep=1))
    data.SetPoints(points)
    return data


def unstructured(data):
    append = vtk_filters.vtkAppendFilter()
    append.AddInputData(data)
    append.Update()
    grid = vtk_model.vtkUnstructuredGrid()
    grid.DeepCopy(append.GetOutput())
    return grid


def write(data, path, writer_class):
    writer = writer_class()
    writer.SetInputData(data)
    writer.SetFileName(str(path))
    assert writer.Write() == 1
    return path


def vtk_figures(data):
    """Total volume and sum of f times the volume, as VTK's own filters
    give them."""
    sizes = vtk_verdict.vtkCellSizeFilter()
    sizes.SetInputData(data)
    sizes.Update()
    volume = vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Volume"))
    fraction = vtk_to_numpy(data.GetCellData().GetArray("f"))
    return volume.sum(), (fraction * volume).sum()


def figures(table_path, fraction):
    table = read_table(table_path)
    return table[:, 6].sum(), (fraction * table[:, 6]).sum(), table


def box_table(coordinates, fraction):
    """The rows the boxes of a grid on these axes must give."""
    low = grid_points([c[:-1] for c in coordinates])
    high = grid_points([c[1:] for c in coordinates])
    count = len(low)
    index = np.arange(count, dtype=float)
    edges = high - low
    return np.column_stack([(low + high) / 2, index, -index, 0.5 * index,
                            edges[:, 0] * edges[:, 1] * edges[:, 2],
                            np.where(fraction >= 1 - 1e-6, 1.0,
                                     np.where(fraction <= 1e-6, -1.0, 0.0)),
                            np.zeros(count)])


def test_every_grid_type_gives_the_same_table(tmp_path):
    """The same boxes as .vti, .vtr, .vts, .vtu, a .pvtu of two pieces and
    the internal block of a .vtm: one table, to the byte, with the volume
    and the sum of f V that VTK itself computes."""
    count = int(np.prod(SHAPE))
    files = {}
    data = image()
    fraction = with_fields(data, count)
    files["vti"] = write(data, tmp_path / "grid.vti", vtk_xml.vtkXMLImageDataWriter)
    total, weighted = vtk_figures(data)
    for name, maker, writer in (("vtr", rectilinear, vtk_xml.vtkXMLRectilinearGridWriter),
                                ("vts", structured, vtk_xml.vtkXMLStructuredGridWriter)):
        grid = maker()
        with_fields(grid, count)
        files[name] = write(grid, tmp_path / f"grid.{name}", writer)
    files["voxels.vtu"] = write(unstructured(data), tmp_path / "voxels.vtu",
                                vtk_xml.vtkXMLUnstructuredGridWriter)
    grid = structured()
    with_fields(grid, count)
    grid = unstructured(grid)
    files["vtu"] = write(grid, tmp_path / "grid.vtu", vtk_xml.vtkXMLUnstructuredGridWriter)
    files["pvtu"] = write_pieces(grid, tmp_path)
    files["vtm"] = write_multi_block({"internal": grid, "boundary": surface_of(grid)},
                                     tmp_path / "case.vtm")

    expected = box_table(axes(), fraction)
    tables = {}
    for name, path in files.items():
        result = vof_import(tmp_path, path, "--fraction", "f", "--velocity", "U",
                            "-o", f"input.{name}")
        assert b"gapfinder.out 0.0625 0.1 0" == result.stdout.strip(), (name, result.stdout)
        tables[name] = (tmp_path / f"input.{name}").read_bytes()
        volume, sum_fv, table = figures(tmp_path / f"input.{name}", fraction)
        assert volume == pytest.approx(total, rel=1e-14), name
        assert sum_fv == pytest.approx(weighted, rel=1e-14), name
        assert np.array_equal(table, expected), name
    assert len(set(tables.values())) == 1, [k for k in tables if tables[k] != tables["vti"]]
    assert total == pytest.approx(np.prod(np.array(SHAPE) * np.array(SPACING)), rel=1e-14)

    # meshio reads the .vtu of hexahedra too (not the voxels): the same bytes.
    vof_import(tmp_path, files["vtu"], "--fraction", "f", "--velocity", "U", "--reader", "meshio",
               "-o", "input.meshio")
    assert (tmp_path / "input.meshio").read_bytes() == tables["vtu"]


def stretched():
    return [np.concatenate([[0.0], np.cumsum(1.2 ** np.arange(n) / 7)]) for n in SHAPE]


@pytest.mark.parametrize("maker, writer, extension", [
    (rectilinear, vtk_xml.vtkXMLRectilinearGridWriter, "vtr"),
    (structured, vtk_xml.vtkXMLStructuredGridWriter, "vts"),
])
def test_stretched_grids(tmp_path, maker, writer, extension):
    coordinates = stretched()
    grid = maker(coordinates)
    fraction = with_fields(grid, int(np.prod(SHAPE)))
    path = write(grid, tmp_path / f"grid.{extension}", writer)
    vof_import(tmp_path, path, "--fraction", "f", "--velocity", "U")
    total, weighted = vtk_figures(grid)
    volume, sum_fv, table = figures(tmp_path / "input", fraction)
    assert volume == pytest.approx(total, rel=1e-13)
    assert sum_fv == pytest.approx(weighted, rel=1e-13)
    assert np.allclose(table, box_table(coordinates, fraction), rtol=1e-15, atol=0)


def write_pieces(grid, directory):
    """A .pvtu of two .vtu pieces: the first half of the cells, then the rest."""
    count = grid.GetNumberOfCells()
    names = []
    for piece, (start, stop) in enumerate(((0, count // 2), (count // 2, count))):
        ids = vtk_core.vtkIdList()
        for i in range(start, stop):
            ids.InsertNextId(i)
        extract = vtk_filters.vtkExtractCells() if hasattr(vtk_filters, "vtkExtractCells") \
            else None
        if extract is None:
            import vtkmodules.vtkFiltersExtraction as extraction
            extract = extraction.vtkExtractCells()
        extract.SetInputData(grid)
        extract.SetCellList(ids)
        extract.Update()
        name = f"grid_{piece}.vtu"
        write(extract.GetOutput(), directory / name, vtk_xml.vtkXMLUnstructuredGridWriter)
        names.append(name)
    arrays = ('<PCellData><PDataArray type="Float64" Name="f"/>'
              '<PDataArray type="Float64" Name="U" NumberOfComponents="3"/></PCellData>'
              '<PPointData><PDataArray type="Float64" Name="q"/></PPointData>')
    text = ('<?xml version="1.0"?>\n<VTKFile type="PUnstructuredGrid" version="0.1">\n'
            f'<PUnstructuredGrid GhostLevel="0">{arrays}'
            '<PPoints><PDataArray type="Float64" NumberOfComponents="3"/></PPoints>\n'
            + "".join(f'<Piece Source="{n}"/>\n' for n in names) +
            '</PUnstructuredGrid>\n</VTKFile>\n')
    path = directory / "grid.pvtu"
    path.write_text(text)
    return path


def surface_of(grid):
    surface = vtk_geometry.vtkGeometryFilter()
    surface.SetInputData(grid)
    surface.Update()
    return surface.GetOutput()


def write_multi_block(blocks, path):
    multi = vtk_model.vtkMultiBlockDataSet()
    for i, (name, data) in enumerate(blocks.items()):
        multi.SetBlock(i, data)
        multi.GetMetaData(i).Set(vtk_model.vtkCompositeDataSet.NAME(), name)
    return write(multi, path, vtk_xml.vtkXMLMultiBlockDataWriter)


def test_multi_block_choice(tmp_path):
    field = WavyField(nx=3, ny=3, nz=2)
    meshio.write(tmp_path / "a.vtu", field.mesh())
    reader = vtk_xml.vtkXMLUnstructuredGridReader()
    reader.SetFileName(str(tmp_path / "a.vtu"))
    reader.Update()
    grid = reader.GetOutput()
    other = unstructured(image())
    with_fields(other, other.GetNumberOfCells())
    write_multi_block({"fluid": grid, "walls": surface_of(grid)}, tmp_path / "one.vtm")
    write_multi_block({"fluid": grid, "solid": other}, tmp_path / "two.vtm")
    arguments = ["--fraction", "alpha.water", "--velocity", "U"]
    vof_import(tmp_path, "a.vtu", *arguments, "-o", "plain")
    # The only block with volume cells.
    vof_import(tmp_path, "one.vtm", *arguments, "-o", "only")
    assert (tmp_path / "only").read_bytes() == (tmp_path / "plain").read_bytes()
    refused = vof_import(tmp_path, "two.vtm", *arguments, check=False)
    assert refused.returncode == 1
    assert b"fluid (18 cells), solid (120 cells)" in refused.stderr
    assert b"--block" in refused.stderr
    vof_import(tmp_path, "two.vtm", *arguments, "--block", "fluid", "-o", "chosen")
    assert (tmp_path / "chosen").read_bytes() == (tmp_path / "plain").read_bytes()
    flat = vof_import(tmp_path, "one.vtm", *arguments, "--block", "walls", check=False)
    assert flat.returncode == 1 and b"which have no volume" in flat.stderr
    missing = vof_import(tmp_path, "one.vtm", *arguments, "--block", "nothing", check=False)
    assert missing.returncode == 1 and b"no block 'nothing'" in missing.stderr
    assert not (tmp_path / "input").exists()


def polyhedra_grid():
    """A unit cube, a tetrahedron, an L-shaped (non-convex) prism as
    polyhedra, a pentagonal and a hexagonal prism, each with its volume and
    centroid."""
    points = vtk_core.vtkPoints()
    points.SetDataTypeToDouble()
    coordinates = []

    def point(p):
        coordinates.append(p)
        return points.InsertNextPoint(*p)

    grid = vtk_model.vtkUnstructuredGrid()
    cells = []

    def polyhedron(faces):
        ids = vtk_core.vtkIdList()
        ids.InsertNextId(len(faces))
        for face in faces:
            ids.InsertNextId(len(face))
            for i in face:
                ids.InsertNextId(i)
        cells.append((42, ids))

    def prism(polygon, height, x0):
        bottom = [point((x0 + x, y, 0.0)) for x, y in polygon]
        top = [point((x0 + x, y, height)) for x, y in polygon]
        return bottom, top

    expected = []
    # Unit cube.
    c = [point(p) for p in [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0),
                            (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]]
    polyhedron([[c[0], c[3], c[2], c[1]], [c[4], c[5], c[6], c[7]], [c[0], c[1], c[5], c[4]],
                [c[1], c[2], c[6], c[5]], [c[2], c[3], c[7], c[6]], [c[3], c[0], c[4], c[7]]])
    expected.append((1.0, (0.5, 0.5, 0.5)))
    # A tetrahedron, faces inward.
    t = [point(p) for p in [(2, 0, 0), (3, 0, 0), (2, 1, 0), (2, 0, 1)]]
    polyhedron([[t[0], t[1], t[2]], [t[0], t[3], t[1]], [t[0], t[2], t[3]], [t[1], t[3], t[2]]])
    expected.append((1 / 6, (2.25, 0.25, 0.25)))
    # An L-shaped prism of height 2: unit squares at (0,0), (1,0), (0,1).
    ell = [(0, 0), (2, 0), (2, 1), (1, 1), (1, 2), (0, 2)]
    bottom, top = prism(ell, 2.0, 4.0)
    n = len(ell)
    polyhedron([bottom[::-1], top] + [[bottom[i], bottom[(i + 1) % n], top[(i + 1) % n], top[i]]
                                      for i in range(n)])
    expected.append((6.0, (4.0 + 5 / 6, 5 / 6, 1.0)))
    # The pentagonal and hexagonal prisms of VTK, on regular polygons.
    for sides, kind, x0 in ((5, 15, 8.0), (6, 16, 11.0)):
        angles = 2 * np.pi * np.arange(sides) / sides
        polygon = list(zip(np.cos(angles), np.sin(angles)))
        bottom, top = prism(polygon, 0.5, x0)
        ids = vtk_core.vtkIdList()
        for i in bottom + top:
            ids.InsertNextId(i)
        cells.append((kind, ids))
        area = 0.5 * sides * np.sin(2 * np.pi / sides)
        expected.append((area * 0.5, (x0, 0.0, 0.25)))
    grid.SetPoints(points)
    for kind, ids in cells:
        grid.InsertNextCell(kind, ids)
    return grid, expected


def test_polyhedra_and_prisms_by_their_faces(tmp_path):
    grid, expected = polyhedra_grid()
    fraction = with_fields(grid, grid.GetNumberOfCells())
    path = write(grid, tmp_path / "poly.vtu", vtk_xml.vtkXMLUnstructuredGridWriter)
    vof_import(tmp_path, path, "--fraction", "f", "--velocity", "U")
    table = read_table(tmp_path / "input")
    volumes = np.array([v for v, _ in expected])
    assert np.allclose(table[:, 6], volumes, rtol=1e-14, atol=0)
    assert np.allclose(table[:, :3], [c for _, c in expected], rtol=1e-14, atol=1e-15)
    assert (fraction * table[:, 6]).sum() == pytest.approx((fraction * volumes).sum(), rel=1e-14)
    # VTK's own figures for the convex cells (it takes the L-shaped one for
    # larger than it is).
    sizes = vtk_verdict.vtkCellSizeFilter()
    sizes.SetInputData(grid)
    sizes.Update()
    by_vtk = vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Volume"))
    convex = [0, 1, 3, 4]
    assert np.allclose(table[convex, 6], by_vtk[convex], rtol=1e-12, atol=0)

    # Point data over a polyhedron's points, each taken once.
    vof_import(tmp_path, path, "--fraction", "q", "--velocity", "U", "-o", "points")
    first = read_table(tmp_path / "points")[0]
    assert first[7] == 0.0  # the cube's mean x is 0.5: an interface cell


def test_both_readers_give_the_same_bytes(tmp_path):
    """Mixed linear cells in .vtu and legacy .vtk, and polyhedra of one
    size (which meshio keeps in file order)."""
    points, blocks = unit_cube_cells()
    cells = [(kind, np.array(c)) for kind, c, _, _ in blocks]
    sizes = [len(c) for _, c in cells]
    rng = np.random.default_rng(3)
    data = {"f": [rng.random(n) for n in sizes], "U": [rng.random((n, 3)) for n in sizes]}
    mesh = meshio.Mesh(points, cells, cell_data=data,
                       point_data={"q": rng.random(len(points))})
    paths = [tmp_path / "mixed.vtu", tmp_path / "mixed.vtk", tmp_path / "ascii.vtk"]
    meshio.write(paths[0], mesh)
    meshio.write(paths[1], mesh, binary=True)
    meshio.write(paths[2], mesh, binary=False)
    cube = polyhedra_grid()[0]
    only_cubes = vtk_model.vtkUnstructuredGrid()
    only_cubes.SetPoints(cube.GetPoints())
    faces = vtk_core.vtkIdList()
    cube.GetFaceStream(0, faces)
    for _ in range(3):
        only_cubes.InsertNextCell(42, faces)
    with_fields(only_cubes, 3)
    paths.append(write(only_cubes, tmp_path / "cubes.vtu", vtk_xml.vtkXMLUnstructuredGridWriter))
    for path in paths:
        for fraction in ("f", "q"):
            outputs = []
            for reader in ("vtk", "meshio"):
                out = f"{path.name}.{fraction}.{reader}"
                vof_import(tmp_path, path, "--fraction", fraction, "--velocity", "U",
                           "--reader", reader, "-o", out)
                outputs.append((tmp_path / out).read_bytes())
            assert outputs[0] == outputs[1], (path.name, fraction)


def test_three_scalars_make_the_velocity(tmp_path):
    field = WavyField(nx=4, ny=3, nz=2)
    mesh = field.mesh()
    for k, name in enumerate("XYZ"):
        mesh.cell_data[name] = [field.velocity[:, k].copy()]
    meshio.write(tmp_path / "m.vtu", mesh)
    vof_import(tmp_path, "m.vtu", "--fraction", "alpha.water", "--velocity", "U", "-o", "vector")
    vof_import(tmp_path, "m.vtu", "--fraction", "alpha.water", "--velocity", "X,Y,Z",
               "-o", "scalars")
    assert (tmp_path / "vector").read_bytes() == (tmp_path / "scalars").read_bytes()
    for bad, message in (("X,Y", b"--velocity takes"), ("U,Y,Z", b"has 3 components")):
        result = vof_import(tmp_path, "m.vtu", "--fraction", "alpha.water", "--velocity", bad,
                            check=False)
        assert result.returncode in (1, 2) and message in result.stderr, result.stderr


def test_length_scale(tmp_path):
    field = WavyField(nx=4, ny=3, nz=2)
    mesh = field.mesh()
    mesh.cell_data["area"] = [np.linspace(0.0, 0.3, len(field.cells))]
    meshio.write(tmp_path / "metres.vtu", mesh)
    scale = 1000.0
    mesh.points = mesh.points * scale
    mesh.cell_data["area"] = [mesh.cell_data["area"][0] * scale ** 2]
    meshio.write(tmp_path / "millimetres.vtu", mesh)
    arguments = ["--fraction", "alpha.water", "--velocity", "U", "--area", "area"]
    scaled = vof_import(tmp_path, "metres.vtu", *arguments, "--length-scale", "1000",
                        "-o", "scaled")
    plain = vof_import(tmp_path, "millimetres.vtu", *arguments, "-o", "plain")
    assert (tmp_path / "scaled").read_bytes() == (tmp_path / "plain").read_bytes()
    assert scaled.stdout == plain.stdout
    assert b"the velocities are as the file gives them" in scaled.stderr
    table = read_table(tmp_path / "scaled")
    assert table[:, 6].sum() == pytest.approx(np.prod(field.length) * scale ** 3, rel=1e-13)
    assert np.array_equal(table[:, 3:6], read_table(tmp_path / "plain")[:, 3:6])

    # A small domain: the suggestion says what the length scale would do.
    mesh.points = mesh.points / scale / 100  # 2 cm long
    meshio.write(tmp_path / "small.vtu", mesh)
    small = vof_import(tmp_path, "small.vtu", *arguments)
    max_distance = small.stdout.split()[2]
    assert float(max_distance) < 0.005
    assert b"MAX_DISTANCE %s is below 0.05" % max_distance in small.stderr
    assert b"--length-scale 100 would make it %.6g" % (float(max_distance) * 100) in small.stderr
    assert b"below 0.05" not in plain.stderr
    bad = vof_import(tmp_path, "small.vtu", *arguments, "--length-scale", "-1", check=False)
    assert bad.returncode == 2


# ------------------------------------------------- outputs and their files

def wavy_files(tmp_path, extra_fields=0):
    field = WavyField(nx=6, ny=5, nz=4)
    mesh = field.mesh()
    rng = np.random.default_rng(1)
    for k in range(extra_fields):
        mesh.cell_data[f"extra{k}"] = [rng.random(len(field.cells))]
    meshio.write(tmp_path / "mesh.vtu", mesh)
    return field


DISTANCE = ["--z-spacing", "0.1", "--max-distance", "0.3"]
FIELDS = ["--fraction", "alpha.water", "--velocity", "U"]


@pytest.mark.parametrize("case", ["output is the mesh", "output links to the mesh",
                                  "hard link to the mesh", "distance mesh is the mesh",
                                  "both outputs one name", "distance mesh links to the output",
                                  "output through a directory link"])
def test_an_output_that_is_an_input_or_the_other_output_is_refused(tmp_path, case):
    wavy_files(tmp_path)
    (tmp_path / "old").write_text("old table\n")
    (tmp_path / "sub").mkdir()
    arguments = {
        "output is the mesh": ["-o", "mesh.vtu"],
        "output links to the mesh": ["-o", "link"],
        "hard link to the mesh": ["-o", "hard"],
        "distance mesh is the mesh": ["-o", "old", "--distance-mesh", "./mesh.vtu", *DISTANCE],
        "both outputs one name": ["-o", "new.vtu", "--distance-mesh", "new.vtu", *DISTANCE],
        "distance mesh links to the output": ["-o", "old", "--distance-mesh", "link-old",
                                              *DISTANCE],
        "output through a directory link": ["-o", "dir-link/../mesh.vtu"],
    }[case]
    os.symlink("mesh.vtu", tmp_path / "link")
    os.link(tmp_path / "mesh.vtu", tmp_path / "hard")
    os.symlink("old", tmp_path / "link-old")
    os.symlink("sub", tmp_path / "dir-link")
    before = {p.name: p.read_bytes() for p in tmp_path.iterdir() if p.is_file()}
    result = vof_import(tmp_path, "mesh.vtu", *FIELDS, *arguments, check=False)
    assert result.returncode == 1, result
    assert b"it is the same file as" in result.stderr, result.stderr
    after = {p.name: p.read_bytes() for p in tmp_path.iterdir() if p.is_file()}
    assert after == before


def file_size_limit(size):
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
    return limit


@pytest.mark.parametrize("module, reader", [("with the module", "vtk"),
                                            ("with the module", "meshio"),
                                            ("without the module", "vtk")])
def test_a_failed_write_keeps_both_old_outputs(tmp_path, module, reader):
    """Under a file size limit that the table passes and the distance mesh
    does not, and under one that neither passes: the old table and mesh
    stay as they were, and no temporary is left. (The distance mesh is
    written by the reader's own library.)"""
    wavy_files(tmp_path, extra_fields=40)
    env = {"PYTHONPATH": ""} if module == "without the module" else None
    fields = [*FIELDS, "--reader", reader]
    if env is None:
        vof_import(tmp_path, "mesh.vtu", *fields, "-o", "fresh", "--distance-mesh", "fresh.vtu",
                   *DISTANCE)
        table_size = (tmp_path / "fresh").stat().st_size
        mesh_size = (tmp_path / "fresh.vtu").stat().st_size
        assert mesh_size > 2 * table_size
        limits = [table_size // 2, (table_size + mesh_size) // 2]
    else:
        vof_import(tmp_path, "mesh.vtu", *fields, "-o", "fresh", env=env)
        limits = [(tmp_path / "fresh").stat().st_size // 2]
    for limit in limits:
        (tmp_path / "input").write_text("old table\n")
        (tmp_path / "d.vtu").write_text("old mesh\n")
        extra = ["--distance-mesh", "d.vtu", *DISTANCE] if env is None else []
        result = vof_import(tmp_path, "mesh.vtu", *fields, *extra, check=False, env=env,
                            preexec=file_size_limit(limit))
        assert result.returncode == 1, result
        assert b"cannot write" in result.stderr and b"Traceback" not in result.stderr, \
            result.stderr
        assert (tmp_path / "input").read_text() == "old table\n"
        assert (tmp_path / "d.vtu").read_text() == "old mesh\n"
        assert sorted(p.name for p in tmp_path.iterdir()) == sorted(
            ["mesh.vtu", "input", "d.vtu", "fresh"] + (["fresh.vtu"] if env is None else []))


def test_outputs_through_links_land_in_their_targets(tmp_path):
    wavy_files(tmp_path)
    (tmp_path / "target").write_text("old\n")
    os.symlink("target", tmp_path / "link")
    vof_import(tmp_path, "mesh.vtu", *FIELDS, "-o", "plain")
    vof_import(tmp_path, "mesh.vtu", *FIELDS, "-o", "link")
    assert os.path.islink(tmp_path / "link")
    assert (tmp_path / "target").read_bytes() == (tmp_path / "plain").read_bytes()
    mask = os.umask(0)
    os.umask(mask)
    assert (tmp_path / "plain").stat().st_mode & 0o777 == 0o666 & ~mask


# ------------------------------------------------- cells without a volume

def test_degenerate_and_nan_cells_are_counted_and_left_out(tmp_path, voftools):
    field = WavyField(nx=6, ny=5, nz=4)
    mesh = field.mesh()
    cells = mesh.cells[0].data.copy()
    fraction = field.fraction.copy()
    flat, folded, nan_cell = [3, 40], [77], [5, 90]
    for c in flat:
        cells[c] = cells[c][[0, 1, 2, 3, 0, 1, 2, 3]]  # the top on the bottom: no volume
    for c in folded:
        cells[c] = cells[c][[0, 1, 2, 3, 5, 4, 6, 7]]  # two top corners swapped
    fraction[nan_cell] = np.nan
    broken = meshio.Mesh(field.points, [("hexahedron", cells)],
                         cell_data={"alpha.water": [fraction], "U": [field.velocity]})
    meshio.write(tmp_path / "broken.vtu", broken)
    bad = sorted(flat + folded + nan_cell)
    good = np.setdiff1d(np.arange(len(cells)), bad)
    clean = meshio.Mesh(field.points, [("hexahedron", field.cells[good])],
                        cell_data={"alpha.water": [fraction[good]],
                                   "U": [field.velocity[good]]})
    meshio.write(tmp_path / "clean.vtu", clean)

    result = vof_import(tmp_path, "broken.vtu", *FIELDS, "--distance-mesh", "d.vtu", *DISTANCE)
    reference = vof_import(tmp_path, "clean.vtu", *FIELDS, "-o", "clean")
    assert (tmp_path / "input").read_bytes() == (tmp_path / "clean").read_bytes()
    assert result.stdout == reference.stdout
    said = result.stderr.decode()
    assert "5 of 120 cells of 'broken.vtu' are left out of the table" in said, said
    assert "3 without a volume (zero, folded or NaN), first cells 3, 40, 77" in said
    assert "2 with a NaN fraction, first cells 5, 90" in said
    distance = np.concatenate(meshio.read(tmp_path / "d.vtu").cell_data["signed_distance"])
    assert np.isnan(distance[bad]).all() and not np.isnan(distance[good]).any()
    r = voftools.gapfinder(voftools.read_table(tmp_path / "clean", 9), 0.1, 0.3)
    assert distance[good].tobytes() == r.distance.tobytes()

    kept = vof_import(tmp_path, "broken.vtu", *FIELDS, "--keep-degenerate", "-o", "all",
                      "--distance-mesh", "d-all.vtu", *DISTANCE)
    distance = np.concatenate(meshio.read(tmp_path / "d-all.vtu").cell_data["signed_distance"])
    assert np.isnan(distance[bad]).all() and not np.isnan(distance[good]).any()
    assert kept.stdout == reference.stdout
    assert b"kept in the table (--keep-degenerate)" in kept.stderr
    table = read_table(tmp_path / "all")
    assert len(table) == 120 and np.isnan(table[nan_cell, 7]).all()
    assert np.array_equal(table[good], read_table(tmp_path / "clean"))

    # No cell left: a failure, kept cells or not.
    collapsed = meshio.Mesh(field.points, [("hexahedron", cells[flat])],
                            cell_data={"alpha.water": [fraction[flat]],
                                       "U": [field.velocity[flat]]})
    meshio.write(tmp_path / "collapsed.vtu", collapsed)
    for extra in ([], ["--keep-degenerate"]):
        failed = vof_import(tmp_path, "collapsed.vtu", *FIELDS, *extra, "-o", "none", check=False)
        assert failed.returncode == 1 and b"has no cell with a volume" in failed.stderr
        assert not (tmp_path / "none").exists()


@pytest.mark.parametrize("extension", ["vti", "vtk", "vtu"])
def test_distance_mesh_of_a_vtk_grid(tmp_path, voftools, extension):
    data = image()
    with_fields(data, int(np.prod(SHAPE)))
    write(data, tmp_path / "grid.vti", vtk_xml.vtkXMLImageDataWriter)
    (tmp_path / f"d.{extension}").write_text("old\n")
    vof_import(tmp_path, "grid.vti", "--fraction", "f", "--velocity", "U",
               "--distance-mesh", f"d.{extension}", "--z-spacing", "0.0625",
               "--max-distance", "0.3")
    import vtkmodules.vtkIOLegacy as legacy
    reader = (legacy.vtkDataSetReader if extension == "vtk" else
              {"vti": vtk_xml.vtkXMLImageDataReader,
               "vtu": vtk_xml.vtkXMLUnstructuredGridReader}[extension])()
    reader.SetFileName(str(tmp_path / f"d.{extension}"))
    reader.Update()
    back = reader.GetOutput()
    distance = vtk_to_numpy(back.GetCellData().GetArray("signed_distance"))
    r = voftools.gapfinder(voftools.read_table(tmp_path / "input", 9), 0.0625, 0.3)
    assert distance.tobytes() == r.distance.tobytes()
    assert r.vof_count > 0
    assert np.array_equal(vtk_to_numpy(back.GetCellData().GetArray("f")),
                          vtk_to_numpy(data.GetCellData().GetArray("f")))


def test_a_distance_mesh_in_a_format_not_written_is_refused(tmp_path):
    data = image()
    with_fields(data, int(np.prod(SHAPE)))
    write(data, tmp_path / "grid.vti", vtk_xml.vtkXMLImageDataWriter)
    (tmp_path / "input").write_text("old\n")
    result = vof_import(tmp_path, "grid.vti", "--fraction", "f", "--velocity", "U",
                        "--distance-mesh", "d.vts", "--z-spacing", "0.0625",
                        "--max-distance", "0.3", check=False)
    assert result.returncode == 1 and b"cannot write 'd.vts'" in result.stderr
    assert (tmp_path / "input").read_text() == "old\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["grid.vti", "input"]


@pytest.mark.parametrize("arguments, message", [
    (["--times", "all"], b"--times and --snapshots go together"),
    (["--snapshots", "s"], b"--times and --snapshots go together"),
    (["--time", "1"], b"--time and --times apply to OpenFOAM cases"),
    (["--block", "internal"], b"--block applies to multi-block files"),
    (["--velocity", "U,V"], b"--velocity takes one 3-component field or three"),
    (["--length-scale", "0"], b"must be a positive finite number"),
    (["--length-scale", "nan"], b"must be a positive finite number"),
    (["--reader", "other"], b"invalid choice"),
    (["--z-spacing", "inf", "--max-distance", "1", "--distance-mesh", "d.vtu"],
     b"must be finite"),
])
def test_command_lines_refused_before_anything_is_read(tmp_path, arguments, message):
    wavy_files(tmp_path)
    (tmp_path / "input").write_text("old\n")
    result = vof_import(tmp_path, "mesh.vtu", *FIELDS, *arguments, check=False)
    assert result.returncode == 2 and message in result.stderr, result.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["input", "mesh.vtu"]
    assert (tmp_path / "input").read_text() == "old\n"


@pytest.mark.parametrize("target, arguments, message", [
    ("mesh.vtu", ["--reader", "meshio", "--time", "1"],
     b"--time and --times apply to OpenFOAM cases"),
    ("case", ["--reader", "meshio"], b"meshio does not read OpenFOAM cases"),
    ("case", ["--times", "all", "--snapshots", "s", "-o", "x"],
     b"-o and --distance-mesh do not apply"),
    ("case", ["--time", "1", "--times", "1", "--snapshots", "s"], b"exclude each other"),
])
def test_case_command_lines_refused(tmp_path, target, arguments, message):
    (tmp_path / "case").mkdir()
    wavy_files(tmp_path)
    result = vof_import(tmp_path, target, *FIELDS, *arguments, check=False)
    assert result.returncode == 2 and message in result.stderr, result.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["case", "mesh.vtu"]


def test_a_signal_keeps_the_old_outputs_and_leaves_no_temporary(tmp_path):
    import subprocess
    import time
    data = vtk_model.vtkImageData()
    data.SetDimensions(61, 61, 61)
    data.SetSpacing(0.01, 0.01, 0.01)
    with_fields(data, 60 ** 3)
    write(data, tmp_path / "big.vti", vtk_xml.vtkXMLImageDataWriter)
    for delay in (0.3, 0.8, 1.3):
        (tmp_path / "input").write_text("old\n")
        process = subprocess.Popen([str(VOF_IMPORT), "big.vti", "--fraction", "f", "--velocity",
                                    "U"], cwd=tmp_path, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=file_size_limit(1 << 40))
        time.sleep(delay)
        process.send_signal(signal.SIGTERM)
        _, stderr = process.communicate(timeout=120)
        # Ended by the handler, or (on a slow machine) by the default action
        # before the interpreter had installed it, when nothing was written.
        assert process.returncode in (0, 128 + signal.SIGTERM, -signal.SIGTERM), stderr
        assert b"Traceback" not in stderr
        if process.returncode != 0:
            assert (tmp_path / "input").read_text() == "old\n"
        assert sorted(p.name for p in tmp_path.iterdir()) == ["big.vti", "input"]


def test_without_vtk_meshio_reads_what_it_can_and_the_rest_says_what_to_install(tmp_path):
    # A package of VTK's name that cannot be imported, first on the path.
    fake = tmp_path / "no-vtk" / "vtkmodules"
    fake.mkdir(parents=True)
    (fake / "__init__.py").write_text("raise ImportError('no VTK here')\n")
    env = {"PYTHONPATH": os.pathsep.join([str(fake.parent), os.environ.get("PYTHONPATH", "")])}
    wavy_files(tmp_path)
    vof_import(tmp_path, "mesh.vtu", *FIELDS, "-o", "with-vtk")
    fallback = vof_import(tmp_path, "mesh.vtu", *FIELDS, "-o", "without-vtk", env=env)
    assert b"apt-get install python3-vtk9): reading with meshio" in fallback.stderr
    assert (tmp_path / "with-vtk").read_bytes() == (tmp_path / "without-vtk").read_bytes()
    write(image(), tmp_path / "grid.vti", vtk_xml.vtkXMLImageDataWriter)
    (tmp_path / "case" / "system").mkdir(parents=True)
    (tmp_path / "case" / "system" / "controlDict").write_text("")
    for source in ("grid.vti", "case"):
        refused = vof_import(tmp_path, source, *FIELDS, env=env, check=False)
        assert refused.returncode == 1 and b"python3-vtk9" in refused.stderr, refused.stderr
        assert b"Traceback" not in refused.stderr
