# The sample generator and the helper scripts.
vof_add_test(tools_generate_test SOURCES tools_generate_test.cpp LIBS vof_generate)
vof_add_test(tools_measure_test SOURCES tools_measure_test.cpp LIBS vof_measure)
# It also runs the benchmark's literal sorter beside keyorder on generated tables.
if(TARGET keyorder-literal AND TARGET keyorder)
  add_dependencies(tools_measure_test keyorder-literal keyorder vof-generate)
endif()
vof_add_test(tools_manuals_test SOURCES tools_manuals_test.cpp)

# The helper scripts run the built programs.
if(TARGET gapfinder.out AND TARGET bandprofile.out)
  vof_add_test(tools_snapshots_test SOURCES tools_snapshots_test.cpp)
  add_dependencies(tools_snapshots_test vof-generate gapfinder.out bandprofile.out)
endif()
if(TARGET gapfinder.out AND TARGET bandprofile.out AND TARGET keyorder)
  vof_add_test(tools_samples_test SOURCES tools_samples_test.cpp)
  add_dependencies(tools_samples_test vof-generate gapfinder.out bandprofile.out keyorder)
endif()
