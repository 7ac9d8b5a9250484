# The distance to the reconstructed interface. Its library is defined beside
# the distance program's sources, by whichever includes it first.
include(${PROJECT_SOURCE_DIR}/vof_distance/surface.cmake)

vof_add_test(surface_kernel_test SOURCES surface_kernel_test.cpp LIBS vof_surface)
vof_add_test(surface_search_test SOURCES surface_search_test.cpp LIBS vof_surface)
vof_add_test(surface_distance_test SOURCES surface_distance_test.cpp LIBS vof_surface)
vof_add_test(surface_accuracy_test SOURCES surface_accuracy_test.cpp LIBS vof_surface vof_generate)
