# Registers the unit tests with CTest one GoogleTest suite at a time: a process per test costs more than most
# unit tests take, and on a loaded machine the starts alone took minutes. Run as a script after every build of
# the test program:
#   cmake -D PROGRAM=<test program> -D EXCLUDE=<gtest patterns, :-separated> -D WORKDIR=<folder>
#         -D OUTPUT=<CTest file> -P UnitTestSuites.cmake
execute_process(COMMAND ${PROGRAM} --gtest_list_tests "--gtest_filter=-${EXCLUDE}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${status}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # A suite's line: its name and a dot, perhaps followed by a comment on its parameter.
  if(line MATCHES "^([^ ]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content "add_test([=[${suite}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.*-${EXCLUDE}]=])\n"
           "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=])\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
