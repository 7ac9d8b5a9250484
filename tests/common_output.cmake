vof_add_test(number_format_test SOURCES number_format_test.cpp LIBS vof_common)
vof_add_test(number_format_long_test SOURCES number_format_long_test.cpp LIBS vof_common
             LABELS slow)
vof_add_test(output_file_test SOURCES output_file_test.cpp LIBS vof_common)
vof_add_test(chunked_writer_test SOURCES chunked_writer_test.cpp LIBS vof_common)
vof_add_test(command_line_test SOURCES command_line_test.cpp LIBS vof_common)
