vof_add_test(bandprofile_bins_test SOURCES bandprofile_bins_test.cpp LIBS vof_bandprofile)
vof_add_test(bandprofile_statistics_test SOURCES bandprofile_statistics_test.cpp
             LIBS vof_bandprofile)

# The end-to-end tests run the built programs.
vof_add_test(bandprofile_program_test SOURCES bandprofile_program_test.cpp)
vof_add_test(bandprofile_differential_test SOURCES bandprofile_differential_test.cpp)
add_dependencies(bandprofile_program_test bandprofile.out bandprofile-plain)
add_dependencies(bandprofile_differential_test bandprofile.out bandprofile-plain)
