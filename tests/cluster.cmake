# The Slurm scripts on a private one-node cluster started by the test itself;
# it is skipped (exit 77) where the daemons cannot run, for instance not as root.
add_test(NAME cluster_slurm_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cluster_slurm_test.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(cluster_slurm_test PROPERTIES LABELS cluster SKIP_RETURN_CODE 77 TIMEOUT 300)
