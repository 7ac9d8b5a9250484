# The distance to the interface reconstructed from the volume fractions: a
# library of its own, for vof-distance --to surface and the Python module.
# Included from more than one place; the first defines the library.
if(TARGET vof_surface)
  return()
endif()
add_library(vof_surface
  ${CMAKE_CURRENT_LIST_DIR}/surface_distance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_lattice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_normal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_piece.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_pieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_plane_cut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface_search_plain.cpp
)
target_include_directories(vof_surface PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vof_surface PUBLIC vof_common)
