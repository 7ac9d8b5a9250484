# The sample generator and the helper scripts.
vof_add_test(tools_generate_test SOURCES tools_generate_test.cpp LIBS vof_generate)
add_dependencies(tools_generate_test vof-generate)
vof_add_test(tools_measure_test SOURCES tools_measure_test.cpp LIBS vof_measure)
# It also runs the benchmark's baseline sorter beside keyorder on generated tables.
add_dependencies(tools_measure_test keyorder-baseline keyorder vof-generate)
vof_add_test(tools_fresh_pages_test SOURCES tools_fresh_pages_test.cpp LIBS vof_fresh_pages vof_measure)
add_dependencies(tools_fresh_pages_test vof-fresh-pages)
vof_add_test(tools_manuals_test SOURCES tools_manuals_test.cpp)

# The helper scripts run the built programs.
vof_add_test(tools_snapshots_test SOURCES tools_snapshots_test.cpp)
add_dependencies(tools_snapshots_test vof-generate gapfinder.out bandprofile.out)
vof_add_test(tools_snapshots_faults_test SOURCES tools_snapshots_faults_test.cpp)
vof_add_test(tools_slurm_scripts_test SOURCES tools_slurm_scripts_test.cpp)
add_dependencies(tools_slurm_scripts_test vof-generate gapfinder.out bandprofile.out)
add_dependencies(tools_snapshots_faults_test vof-generate gapfinder.out bandprofile.out)
vof_add_test(tools_plot_distances_test SOURCES tools_plot_distances_test.cpp)
vof_add_test(tools_samples_test SOURCES tools_samples_test.cpp)
add_dependencies(tools_samples_test vof-generate gapfinder.out bandprofile.out keyorder)

# The README's worked example, run as written with only bin/ on the PATH.
add_test(NAME Readme.WorkedExampleRunsAsWritten
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/readme_example_test.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR})
set_tests_properties(Readme.WorkedExampleRunsAsWritten PROPERTIES LABELS unit TIMEOUT 300)
add_test(NAME Readme.ProfileExampleRunsAsWritten
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/readme_example_test.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR} "### Worked example: pooled snapshots")
set_tests_properties(Readme.ProfileExampleRunsAsWritten PROPERTIES LABELS unit TIMEOUT 300)

# --help and --version of the generator and the scripts.
vof_add_test(tools_help_test SOURCES tools_help_test.cpp LIBS vof_common)
add_dependencies(tools_help_test vof-generate gapfinder.out)

# The benchmark report's verdicts on ratios close to their bounds.
add_test(NAME BenchReport.VerdictsCompareTheUnroundedRatio
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/bench_report_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(BenchReport.VerdictsCompareTheUnroundedRatio PROPERTIES LABELS unit)

# plot-profile on vof-profile's tables and stats-output, and hostile arguments.
vof_add_test(tools_plot_profile_test SOURCES tools_plot_profile_test.cpp)
add_dependencies(tools_plot_profile_test vof-profile)
