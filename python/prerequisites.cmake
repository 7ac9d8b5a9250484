# Whether the Python module can be built: pybind11 and the headers of the
# interpreter that serves the numpy and pytest packages. Sets VOF_PYTHON_MODULE
# and says either way. The interpreter is /usr/bin/python3 unless
# -DPYTHON_EXECUTABLE=... names another: the python3 first on PATH may be one
# without those packages.
set(VOF_PYTHON_MODULE OFF)
if(NOT PYTHON_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(PYTHON_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Interpreter the voftools module is built for")
endif()

set(_vof_python_missing "")
if(VOF_SANITIZE)
  # An instrumented extension cannot be loaded by an interpreter that is not.
  set(_vof_python_missing "a sanitizer build")
elseif(NOT PYTHON_EXECUTABLE)
  set(_vof_python_missing "no python3 interpreter")
else()
  execute_process(
    COMMAND ${PYTHON_EXECUTABLE} -c "import sysconfig; print(sysconfig.get_paths()['include'])"
    OUTPUT_VARIABLE _vof_python_include OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _vof_python_status ERROR_QUIET)
  if(NOT _vof_python_status EQUAL 0 OR NOT EXISTS "${_vof_python_include}/Python.h")
    set(_vof_python_missing "no Python headers for ${PYTHON_EXECUTABLE} (python3-dev)")
  else()
    find_package(pybind11 CONFIG QUIET)
    if(NOT pybind11_FOUND)
      set(_vof_python_missing "no pybind11 (pybind11-dev)")
    endif()
  endif()
endif()

if(_vof_python_missing STREQUAL "")
  set(VOF_PYTHON_MODULE ON)
  message(STATUS "Python module voftools: built for ${PYTHON_EXECUTABLE} (pybind11 ${pybind11_VERSION})")
else()
  message(STATUS "Python module voftools: not built: ${_vof_python_missing}")
endif()
