vof_add_test(number_scanner_test SOURCES number_scanner_test.cpp LIBS vof_common)
vof_add_test(table_reader_test SOURCES table_reader_test.cpp LIBS vof_common)
vof_add_test(mapped_text_test SOURCES mapped_text_test.cpp LIBS vof_common)
vof_add_test(block_loop_test SOURCES block_loop_test.cpp LIBS vof_common)
vof_add_test(table_reader_programs_test SOURCES table_reader_programs_test.cpp)
add_dependencies(table_reader_programs_test gapfinder.out gapfinder-plain bandprofile.out
                 bandprofile-plain)
