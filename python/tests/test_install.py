"""Where `make install` puts the voftools package, for the default prefix
and for a user's, and /usr/bin/python3 importing it from there as the README
says. Hermetic: the default prefix is installed under a DESTDIR, the user
prefix under a HOME of the test's own."""

import sysconfig

from conftest import BIN_DIR, run

VERSION = sysconfig.get_python_version()
PACKAGE_FILES = ["__init__.py", "__init__.pyi", "_arguments.py", "_results.py", "py.typed"]
IMPORT = ("import voftools, numpy as np; "
          "r = voftools.gapfinder(np.zeros((2, 9)), 0.1, 0.1); "
          "print(voftools.__file__, r.row_count)")


def installed_files(packages):
    directory = packages / "voftools"
    names = sorted(p.name for p in directory.iterdir())
    assert [n for n in names if n.startswith("_voftools.")] != [], names
    return sorted(n for n in names if not n.startswith("_voftools."))


def test_the_default_prefix_installs_where_debians_python_looks(tmp_path):
    root = tmp_path / "root"
    run(["cmake", "--install", BIN_DIR.parent, "--prefix", "/usr/local"], tmp_path,
        env={"DESTDIR": str(root)})
    packages = f"/usr/local/lib/python{VERSION}/dist-packages"
    assert installed_files(root / packages.lstrip("/")) == PACKAGE_FILES
    # The interpreter's own search path, with no setting of the caller's.
    path = run(["/usr/bin/python3", "-I", "-c", "import sys; print('\\n'.join(sys.path))"],
               tmp_path, env={"PYTHONPATH": ""}).stdout.decode().splitlines()
    assert packages in path
    found = run(["/usr/bin/python3", "-c", IMPORT], tmp_path,
                env={"PYTHONPATH": str(root / packages.lstrip("/"))}).stdout.decode().split()
    assert found == [str(root / packages.lstrip("/") / "voftools" / "__init__.py"), "2"]


def test_a_user_prefix_installs_where_python_finds_it_for_the_user(tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    run(["cmake", "--install", BIN_DIR.parent, "--prefix", home / ".local"], tmp_path)
    packages = home / ".local" / "lib" / f"python{VERSION}" / "site-packages"
    assert installed_files(packages) == PACKAGE_FILES
    # Found through the user's site directory alone: no PYTHONPATH.
    found = run(["/usr/bin/python3", "-c", IMPORT], tmp_path,
                env={"HOME": str(home), "PYTHONPATH": "", "PYTHONUSERBASE": "",
                     "PYTHONNOUSERSITE": ""}).stdout.decode().split()
    assert found == [str(packages / "voftools" / "__init__.py"), "2"]


def test_a_reinstall_replaces_an_older_single_file_module(tmp_path):
    prefix = tmp_path / "prefix"
    packages = prefix / "lib" / f"python{VERSION}" / "site-packages"
    packages.mkdir(parents=True)
    old = packages / ("voftools" + sysconfig.get_config_var("EXT_SUFFIX"))
    old.write_bytes(b"an old module")
    run(["cmake", "--install", BIN_DIR.parent, "--prefix", prefix], tmp_path)
    assert not old.exists()
    assert installed_files(packages) == PACKAGE_FILES
