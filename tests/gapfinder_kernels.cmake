vof_add_test(gapfinder_kernels_start_band_test SOURCES gapfinder_kernels_start_band_test.cpp
             LIBS vof_gapfinder)
vof_add_test(gapfinder_kernels_distances_test SOURCES gapfinder_kernels_distances_test.cpp
             LIBS vof_gapfinder)
