vof_add_test(keyorder_token_test SOURCES keyorder_token_test.cpp LIBS vof_keyorder)
vof_add_test(keyorder_pairing_test SOURCES keyorder_pairing_test.cpp LIBS vof_keyorder)
vof_add_test(keyorder_program_test SOURCES keyorder_program_test.cpp LIBS vof_keyorder)
add_dependencies(keyorder_program_test keyorder keyorder-plain)
vof_add_test(keyorder_sort_test SOURCES keyorder_sort_test.cpp LIBS vof_keyorder)
vof_add_test(keyorder_large_test SOURCES keyorder_large_test.cpp LIBS vof_common)
add_dependencies(keyorder_large_test keyorder keyorder-plain)

# keyorder-plain holds none of the fast functions that have a plain twin.
add_test(NAME PlainSymbols.KeyorderPlainHoldsNoFastTwin
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/plain_symbols_test.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/bin keyorder-plain keyorder keyorder)
set_tests_properties(PlainSymbols.KeyorderPlainHoldsNoFastTwin PROPERTIES LABELS unit)
