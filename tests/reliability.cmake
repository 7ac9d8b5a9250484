# Reliability: faults injected around the built programs and hostile inputs.
# The tests run the programs from the bin directory, so they depend on them.
vof_add_test(reliability_faults_test SOURCES reliability_faults_test.cpp)
vof_add_test(reliability_hostile_test SOURCES reliability_hostile_test.cpp)
vof_add_test(reliability_capacity_test SOURCES reliability_capacity_test.cpp LABELS slow)
foreach(test reliability_faults_test reliability_hostile_test reliability_capacity_test)
  add_dependencies(${test} gapfinder.out gapfinder-plain bandprofile.out bandprofile-plain keyorder
                   keyorder-plain)
endforeach()
vof_add_test(reliability_signals_test SOURCES reliability_signals_test.cpp)
add_dependencies(reliability_signals_test gapfinder.out keyorder)
vof_add_test(reliability_command_line_test SOURCES reliability_command_line_test.cpp)
add_dependencies(reliability_command_line_test gapfinder.out bandprofile.out keyorder)
vof_add_test(reliability_address_space_test SOURCES reliability_address_space_test.cpp)
add_dependencies(reliability_address_space_test gapfinder.out bandprofile.out vof-generate
                 vof-measure)
