# The module's tests run under the interpreter it is built for, with the
# build tree's module and programs. Each file is one CTest test, the slow
# cases of a file another, labelled slow. pytest's status 5 (nothing
# collected) is a failure here: every group holds tests.
set(_vof_pytest_env
    "PYTHONPATH=${CMAKE_BINARY_DIR}/python"
    "VOF_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    "PYTHONDONTWRITEBYTECODE=1")

# Runs the cases of test file `file` that pytest's marker expression `marks`
# selects, within an address-space bound of about 8 GB.
function(vof_add_pytest name file marks label)
  add_test(NAME ${name}
           COMMAND sh -c "ulimit -v 8000000 && exec \"$0\" -m pytest -q -p no:cacheprovider -m \"$1\" \"$2\""
                   ${Python_EXECUTABLE} "${marks}" ${CMAKE_CURRENT_SOURCE_DIR}/tests/${file}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_vof_pytest_env}" LABELS ${label})
endfunction()

vof_add_pytest(python_stages test_stages.py "not slow" unit)
vof_add_pytest(python_stages_large test_stages.py "slow" slow)
vof_add_pytest(python_tables test_tables.py "not slow" unit)
vof_add_pytest(python_module test_module.py "not slow" unit)
vof_add_pytest(python_workers test_workers.py "not slow" unit)
vof_add_pytest(python_install test_install.py "not slow" unit)
vof_add_pytest(vof_import test_import.py "not slow" unit)
vof_add_pytest(vof_import_openfoam test_openfoam.py "slow" slow)
vof_add_pytest(vof_import_vtk test_import_vtk.py "not slow" unit)
vof_add_pytest(vof_import_solvers test_import_solvers.py "not slow" unit)
vof_add_pytest(python_profile test_profile.py "not slow" unit)
vof_add_pytest(python_profile_large test_profile.py "slow" slow)
vof_add_pytest(python_distance test_distance.py "not slow" unit)
