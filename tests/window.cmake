# The workbench window: its plain parts, the window itself, and the window
# against the simulated unit over a pseudo-terminal.
foreach(name tst_windowparts tst_window tst_windowlink)
  add_executable(${name} ${name}.cpp windowtestmain.h)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE workbenchcore Qt5::Test)
  add_test(NAME ${name} COMMAND ${name})
  # Each test's main also moves HOME and the settings into a folder of its own.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endforeach()
target_link_libraries(tst_windowlink PRIVATE simunit)
# The form test builds the form on a window of its own.
set_target_properties(tst_window PROPERTIES AUTOUIC ON AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/workbench)
