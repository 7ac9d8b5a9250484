# Whether the Python module can be built: pybind11 and the headers of the
# interpreter that serves the numpy and pytest packages. Sets VOF_PYTHON_MODULE
# and says either way. The interpreter is /usr/bin/python3 unless
# -DPython_EXECUTABLE=... names another: the python3 first on PATH may be one
# without those packages.
set(VOF_PYTHON_MODULE OFF)
if(NOT Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Interpreter the voftools module is built for")
endif()

set(_vof_python_missing "")
if(VOF_SANITIZE)
  # An instrumented extension cannot be loaded by an interpreter that is not.
  set(_vof_python_missing "a sanitizer build")
else()
  # Found before pybind11, which then builds its modules with this interpreter.
  find_package(Python 3 COMPONENTS Interpreter Development.Module)
  if(NOT Python_Interpreter_FOUND)
    set(_vof_python_missing "no python3 interpreter")
  elseif(NOT Python_Development.Module_FOUND)
    set(_vof_python_missing "no Python headers for ${Python_EXECUTABLE} (python3-dev)")
  else()
    find_package(pybind11 CONFIG QUIET)
    if(NOT pybind11_FOUND)
      set(_vof_python_missing "no pybind11 (pybind11-dev)")
    endif()
  endif()
endif()

if(_vof_python_missing STREQUAL "")
  set(VOF_PYTHON_MODULE ON)
  message(STATUS "Python module voftools: built for ${Python_EXECUTABLE} (pybind11 ${pybind11_VERSION})")
else()
  message(STATUS "Python module voftools: not built: ${_vof_python_missing}")
endif()
