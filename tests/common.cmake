vof_add_test(record_sort_test SOURCES record_sort_test.cpp LIBS vof_common)
vof_add_test(threads_test SOURCES threads_test.cpp LIBS vof_common)
vof_add_test(descriptor_reader_test SOURCES descriptor_reader_test.cpp LIBS vof_common)
