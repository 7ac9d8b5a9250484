# The sample generator and the helper scripts.
vof_add_test(tools_generate_test SOURCES tools_generate_test.cpp LIBS vof_generate)
