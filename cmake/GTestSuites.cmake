# Registers one ctest test per GoogleTest suite of a test executable.
#
# Run in script mode after the executable is linked:
#   cmake -D TEST_EXECUTABLE=... -D TEST_LABEL=... -D TEST_WORKING_DIR=...
#         -D TEST_ISOLATED=<suites that need a process per case, ;-separated> -D CTEST_FILE=... -P GTestSuites.cmake
#
# A process per suite, not per case: starting a test process costs far more than most cases, and a suite's cases
# share their fixture anyway. Each test is named "<executable>:<suite>" (ctest -R picks a suite or a whole
# executable), runs "--gtest_filter=<suite>.*" and prints only what failed, so the output of a failing test names
# the failing case. A suite whose cases need a fresh process each is listed in TEST_ISOLATED and gets one test
# per case, "<executable>:<suite>.<case>"; TEST_ISOLATED "*" does so for every suite (end-to-end cases that
# take minutes each run side by side). Labels are separated by "+" ("gl+slow").

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${rc}):\n${listing}")
endif()

get_filename_component(exe_name "${TEST_EXECUTABLE}" NAME)
string(REPLACE "+" ";" TEST_LABEL "${TEST_LABEL}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(suite "")
macro(add_one name filter)
  string(APPEND script "add_test([==[${name}]==] \"${TEST_EXECUTABLE}\" \"--gtest_filter=${filter}\" --gtest_brief=1)\n")
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES LABELS \"${TEST_LABEL}\" "
                       "WORKING_DIRECTORY \"${TEST_WORKING_DIR}\")\n")
endmacro()

foreach(line IN LISTS lines)
  # Drop the "# GetParam() = ..." and "# TypeParam = ..." comments the listing adds.
  string(REGEX REPLACE "[ ]*#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^[^ ].*\\.$")
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    if(TEST_ISOLATED STREQUAL "*")
      list(APPEND TEST_ISOLATED "${suite}")
    endif()
    if(NOT suite IN_LIST TEST_ISOLATED)
      add_one("${exe_name}:${suite}" "${suite}.*")
    endif()
  elseif(suite IN_LIST TEST_ISOLATED)
    string(STRIP "${line}" case)
    add_one("${exe_name}:${suite}.${case}" "${suite}.${case}")
  endif()
endforeach()

file(WRITE "${CTEST_FILE}" "${script}")
