vof_add_test(record_sort_test SOURCES record_sort_test.cpp LIBS vof_common)
vof_add_test(threads_test SOURCES threads_test.cpp LIBS vof_common)
vof_add_test(half_power_test SOURCES half_power_test.cpp LIBS vof_common)
vof_add_test(half_power_long_test SOURCES half_power_long_test.cpp LIBS vof_common LABELS slow)
