add_executable(tst_hexdump tst_hexdump.cpp)
set_target_properties(tst_hexdump PROPERTIES AUTOMOC ON)
target_link_libraries(tst_hexdump PRIVATE Qt5::Test bytedump)
add_test(NAME tst_hexdump COMMAND tst_hexdump)
