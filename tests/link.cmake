# The device link: request frames, answer dispatch, and the serial port
# itself over a pseudo-terminal with the simulated unit.
foreach(name tst_commandssender tst_commandsresponsereceiver tst_comport)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE workbenchcore Qt5::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endforeach()
target_link_libraries(tst_comport PRIVATE simunit)
