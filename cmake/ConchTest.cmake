include(GoogleTest)
add_custom_target(threaded_tests)
add_custom_target(fuzz_targets)

# conch_test(NAME SOURCES a.cpp ... LIBS lib ... [THREADED])
# Adds a GoogleTest executable whose cases ctest lists one by one. In the thread
# sanitizer tree only THREADED tests exist.
function(conch_test name)
  cmake_parse_arguments(T "THREADED" "" "SOURCES;LIBS" ${ARGN})
  if(CONCH_SANITIZE STREQUAL "thread" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    CONCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CONCH_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  if(T_THREADED)
    add_dependencies(threaded_tests ${name})
  endif()
endfunction()

# conch_fuzz(NAME SOURCES a.cpp ... LIBS lib ...): a libFuzzer target with its seed
# corpus in fuzz/corpus/NAME.
function(conch_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${name})
endfunction()
