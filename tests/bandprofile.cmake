vof_add_test(bandprofile_bins_test SOURCES bandprofile_bins_test.cpp LIBS vof_bandprofile)
vof_add_test(bandprofile_statistics_test SOURCES bandprofile_statistics_test.cpp
             LIBS vof_bandprofile)

# The end-to-end tests run the built programs.
vof_add_test(bandprofile_program_test SOURCES bandprofile_program_test.cpp)
vof_add_test(bandprofile_differential_test SOURCES bandprofile_differential_test.cpp)
add_dependencies(bandprofile_program_test bandprofile.out bandprofile-plain)
add_dependencies(bandprofile_differential_test bandprofile.out bandprofile-plain)

# A run beyond 10,000,000 rows against the reference: tens of seconds.
vof_add_test(bandprofile_large_test SOURCES bandprofile_large_test.cpp LABELS slow)
add_dependencies(bandprofile_large_test bandprofile.out bandprofile-plain)

vof_add_test(bandprofile_two_readings_test SOURCES bandprofile_two_readings_test.cpp
             LIBS vof_bandprofile)

# bandprofile-plain holds none of the fast functions that have a plain twin.
add_test(NAME PlainSymbols.BandprofilePlainHoldsNoFastTwin
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/plain_symbols_test.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/bin bandprofile-plain bandprofile.out bandprofile.out)
set_tests_properties(PlainSymbols.BandprofilePlainHoldsNoFastTwin PROPERTIES LABELS unit)
