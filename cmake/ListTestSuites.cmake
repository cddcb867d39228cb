# cmake -D TEST_EXECUTABLE=<binary> -D TEST_EXECUTOR=<command list> -D TEST_WORKING_DIR=<dir>
#       -D TEST_PREFIX=<name> -D TEST_TIMEOUT=<seconds> -D CTEST_FILE=<file> -P ListTestSuites.cmake
# Lists the GoogleTest suites of a test binary and writes one ctest test per suite, named
# "<prefix>:<suite>": the tests of a suite run in one process, in their order, and share what the process
# sets up once (a started main game object, the device layer, the data folders).
execute_process(
  COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 300
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

set(executor "")
foreach(word IN LISTS TEST_EXECUTOR)
  string(APPEND executor " [==[${word}]==]")
endforeach()

# Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."); test lines
# are indented. Anything else the binary prints while listing is not a suite line.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.(  #.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${TEST_PREFIX}:${suite}")
    string(APPEND content
      "add_test([==[${name}]==]${executor} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " TIMEOUT ${TEST_TIMEOUT})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
