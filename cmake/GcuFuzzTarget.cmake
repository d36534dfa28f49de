# A fuzz target is one source file defining LLVMFuzzerTestOneInput, with a
# seed corpus in tests/fuzz/corpus/<name>. Built with GCU_FUZZ (clang) it is a
# libFuzzer fuzzer; otherwise it is a plain program that replays the corpus.
# Either way ctest replays the corpus once, so every saved finding stays fixed.
function(gcu_add_fuzz_target name)
  add_executable(${name} ${name}.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(GCU_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${name} COMMAND ${name} -runs=0 ${corpus})
  else()
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/replaymain.cpp)
    add_test(NAME ${name} COMMAND ${name} ${corpus})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS fuzz)
endfunction()
