vof_add_test(vof_profile_stages_test SOURCES vof_profile_stages_test.cpp LIBS vof_profile)

# The end-to-end tests run the built programs (bandprofile.out beside them).
vof_add_test(vof_profile_program_test SOURCES vof_profile_program_test.cpp)
add_dependencies(vof_profile_program_test vof-profile vof-profile-plain bandprofile.out
                 vof-generate gapfinder.out)

# vof-profile-plain holds none of the fast functions that have a plain twin.
add_test(NAME PlainSymbols.VofProfilePlainHoldsNoFastTwin
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/plain_symbols_test.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/bin vof-profile-plain vof-profile vof-profile)
set_tests_properties(PlainSymbols.VofProfilePlainHoldsNoFastTwin PROPERTIES LABELS unit)
