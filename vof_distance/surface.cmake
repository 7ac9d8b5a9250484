# The distance to the interface reconstructed from the volume fractions: a
# library of its own, for vof-distance --to surface and the Python module.
# Included from more than one place; the first defines the library.
if(TARGET vof_surface)
  return()
endif()
# The point tree of the nearest searches is shared with the cell-centre
# distances, which link this library.
add_library(vof_surface
  ${CMAKE_CURRENT_LIST_DIR}/nearest_tree.cpp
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
# The candidates' bounds take square roots of sums of squares, never
# negative: without errno to set, the loop runs several lanes at a time
# (the roots are correctly rounded either way).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/surface_search.cpp
  PROPERTIES COMPILE_OPTIONS -fno-math-errno)
