# Fails when a test program's listing names a parameterised case by a byte
# dump of its parameter ("36-byte object <00-00 ...>") instead of saying what
# the case is. Usage: cmake -DPROGRAMS=a,b -P check_test_names.cmake
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${program}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}):\n${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]*-byte object[^\n]*" dumps "${listing}")
  if(dumps)
    list(JOIN dumps "\n" dumps)
    message(FATAL_ERROR "${program} lists cases by byte dumps; give their type a PrintTo "
                        "and the suite a name generator:\n${dumps}")
  endif()
  string(REGEX MATCHALL "\n  [^\n]*" cases "${listing}")
  list(LENGTH cases count)
  message(STATUS "${program}: ${count} test names, none a byte dump")
endforeach()
