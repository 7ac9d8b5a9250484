# The distance to the reconstructed interface. Its library is defined beside
# the distance program's sources; included here until that program's build
# includes it.
if(NOT TARGET vof_surface)
  include(${PROJECT_SOURCE_DIR}/vof_distance/surface.cmake)
endif()
