# project_library(<target> [DEPS <targets>...])
#   One static library from every .cpp under the calling folder (recursively).
#   Headers are included by their path from the source root: "engine/foundation/debug/Log.h".
#   A folder without sources yet becomes an interface library with the same dependencies.
function(project_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# project_test(<name> LIBS <targets>... [SECOND_PROCESS <gtest filter>])
#   One GoogleTest binary "test_<name>" from every .cpp under tests/<folder of the caller>. ctest runs it
#   once per suite ("<name>:<suite>"): a suite's tests share one process, so what a fixture starts once
#   per process (the main game object) is started once per suite; suites run in parallel.
#   With ROOKFIELD_TEST_PER_BINARY, ctest runs each binary once instead ("<name>"), all its tests in one
#   process: a test that leaves a process-wide value changed then shows in the tests after it. A long binary
#   gives SECOND_PROCESS the suites ("A.*:B.*") that run in a second process ("<name>:second") beside the
#   first, which runs the others: two one-process halves that a two-core machine runs side by side.
set(PROJECT_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake)
option(ROOKFIELD_TEST_PER_BINARY "Run all the tests of a test binary in one process" OFF)
function(project_test name)
  cmake_parse_arguments(ARG "" "SECOND_PROCESS" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  # A position-dependent executable: each of the many short test processes would otherwise spend a good
  # part of its start relocating the pointers of its data (over a million in a sanitized binary).
  target_link_options(test_${name} PRIVATE -no-pie)
  # Every test runs with the headless drivers, through env, both when listed and when run.
  set(executor env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
               ROOKFIELD_TEST_DATA=${PROJECT_SOURCE_DIR}/data)
  if(ROOKFIELD_TEST_PER_BINARY)
    if(ARG_SECOND_PROCESS)
      add_test(NAME ${name} COMMAND ${executor} $<TARGET_FILE:test_${name}> --gtest_filter=-${ARG_SECOND_PROCESS}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      add_test(NAME ${name}:second COMMAND ${executor} $<TARGET_FILE:test_${name}> --gtest_filter=${ARG_SECOND_PROCESS}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      # The time limit only ends a hung binary.
      set_tests_properties(${name}:second PROPERTIES TIMEOUT 3600)
    else()
      add_test(NAME ${name} COMMAND ${executor} $<TARGET_FILE:test_${name}>
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 3600)
    return()
  endif()
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_suites.cmake)
  # A whole suite in one process: the time limit only ends a hung suite.
  add_custom_command(TARGET test_${name} POST_BUILD
    BYPRODUCTS ${suites_file}
    COMMAND ${CMAKE_COMMAND}
            -D "TEST_EXECUTABLE=$<TARGET_FILE:test_${name}>"
            -D "TEST_EXECUTOR=${executor}"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_PREFIX=${name}"
            -D "TEST_TIMEOUT=3600"
            -D "CTEST_FILE=${suites_file}"
            -P ${PROJECT_TEST_SUITES_SCRIPT}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${suites_file}]==])\n"
    "  include([==[${suites_file}]==])\n"
    "else()\n"
    "  add_test(test_${name}_NOT_BUILT test_${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# project_bench(<name> LIBS <targets>...)
#   One Google Benchmark binary "bench_<name>" from every .cpp under bench/<folder>. Outside the sanitized
#   build ctest runs it once ("bench:<name>"), each benchmark for a moment only (the figures mean nothing
#   then): a benchmark that stops with an error, crashes or hangs fails the run, so none is left broken.
function(project_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(bench_${name} ${srcs})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  if(NOT ROOKFIELD_SANITIZE AND NOT ROOKFIELD_SANITIZE_THREAD)
    add_test(NAME bench:${name}
             COMMAND env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
                     ROOKFIELD_TEST_DATA=${PROJECT_SOURCE_DIR}/data
                     $<TARGET_FILE:bench_${name}> --benchmark_min_time=0.001
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # Google Benchmark ends with status 0 after a benchmark's SkipWithError; its report says so.
    set_tests_properties(bench:${name} PROPERTIES FAIL_REGULAR_EXPRESSION "ERROR OCCURRED" TIMEOUT 600)
  endif()
endfunction()
