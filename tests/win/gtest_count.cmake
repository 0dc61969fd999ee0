# Adds up the tests that the per-suite runs under Wine reported in their XML
# results and requires the total to equal the number of tests the program
# lists. Prints the total and writes it to wine-unit-tests.txt beside
# RESULT_DIR. In: RESULT_DIR, EXPECTED.
file(GLOB results ${RESULT_DIR}/*.xml)
set(ran 0)
set(skipped 0)
foreach(xml IN LISTS results)
  file(READ ${xml} text)
  if(NOT text MATCHES "<testsuites tests=\"([0-9]+)\"")
    message(FATAL_ERROR "${xml}: no test count")
  endif()
  math(EXPR ran "${ran} + ${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "result=\"skipped\"" skips "${text}")
  list(LENGTH skips n)
  math(EXPR skipped "${skipped} + ${n}")
endforeach()
set(summary "${ran} unit tests ran under Wine (${skipped} of them skipped), ${EXPECTED} listed")
get_filename_component(parent ${RESULT_DIR} DIRECTORY)
file(WRITE ${parent}/wine-unit-tests.txt "${summary}\n")
message("${summary}")
if(NOT ran EQUAL EXPECTED)
  message(FATAL_ERROR "Not every listed test ran")
endif()
