# Stage tests of gapfinder call the library directly.
vof_add_test(gapfinder_cutoffs_test SOURCES gapfinder_cutoffs_test.cpp LIBS vof_gapfinder)
vof_add_test(gapfinder_bands_test SOURCES gapfinder_bands_test.cpp LIBS vof_gapfinder)
vof_add_test(gapfinder_sorting_test SOURCES gapfinder_sorting_test.cpp LIBS vof_gapfinder)
vof_add_test(gapfinder_z_keys_test SOURCES gapfinder_z_keys_test.cpp LIBS vof_gapfinder)
vof_add_test(gapfinder_parallel_sort_test SOURCES gapfinder_parallel_sort_test.cpp
             LIBS vof_gapfinder)
vof_add_test(gapfinder_pipeline_test SOURCES gapfinder_pipeline_test.cpp LIBS vof_gapfinder)
vof_add_test(gapfinder_table_row_test SOURCES gapfinder_table_row_test.cpp LIBS vof_gapfinder)

# End-to-end runs of the built programs in scratch directories.
vof_add_test(gapfinder_program_test SOURCES gapfinder_program_test.cpp LIBS vof_common)
vof_add_test(gapfinder_differential_test SOURCES gapfinder_differential_test.cpp)
add_dependencies(gapfinder_program_test gapfinder.out gapfinder-plain)
add_dependencies(gapfinder_differential_test gapfinder.out gapfinder-plain vof-generate)
vof_add_test(gapfinder_large_test SOURCES gapfinder_large_test.cpp LABELS slow)
add_dependencies(gapfinder_program_test vof-generate)
add_dependencies(gapfinder_large_test gapfinder.out vof-generate)
vof_add_test(gapfinder_kernels_start_band_test SOURCES gapfinder_kernels_start_band_test.cpp
             LIBS vof_gapfinder)
vof_add_test(gapfinder_kernels_distances_test SOURCES gapfinder_kernels_distances_test.cpp
             LIBS vof_gapfinder)
vof_add_test(half_power_test SOURCES half_power_test.cpp LIBS vof_gapfinder)
vof_add_test(half_power_long_test SOURCES half_power_long_test.cpp LIBS vof_gapfinder LABELS slow)
# What the run says about its selection of interface vectors.
vof_add_test(gapfinder_selection_test SOURCES gapfinder_selection_test.cpp LIBS vof_gapfinder)
add_dependencies(gapfinder_selection_test gapfinder.out gapfinder-plain)

# gapfinder-plain holds none of the fast functions that have a plain twin.
add_test(NAME PlainSymbols.GapfinderPlainHoldsNoFastTwin
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/plain_symbols_test.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/bin gapfinder-plain gapfinder.out gapfinder.out)
set_tests_properties(PlainSymbols.GapfinderPlainHoldsNoFastTwin PROPERTIES LABELS unit)
