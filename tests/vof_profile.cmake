vof_add_test(vof_profile_stages_test SOURCES vof_profile_stages_test.cpp LIBS vof_profile)

# The end-to-end tests run the built programs (bandprofile.out beside them).
vof_add_test(vof_profile_program_test SOURCES vof_profile_program_test.cpp)
add_dependencies(vof_profile_program_test vof-profile vof-profile-plain bandprofile.out
                 vof-generate gapfinder.out)
