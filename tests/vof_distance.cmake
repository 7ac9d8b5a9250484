# vof-distance: its stages against their plain twins, and the program end to end.
vof_add_test(vof_distance_kernels_test SOURCES vof_distance_kernels_test.cpp LIBS vof_distance)
vof_add_test(vof_distance_program_test SOURCES vof_distance_program_test.cpp LIBS vof_distance)
add_dependencies(vof_distance_program_test vof-distance vof-generate gapfinder.out)
