# Tests of the Windows module, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR).
# Included from tests/CMakeLists.txt when WIN32.

# Unit tests: one CTest entry per test suite, so that a Wine process starts
# once per suite rather than once per test. The suites are listed after each
# build (gtest_suites.cmake); a last entry adds up the tests that ran.
set(KORVEX_SUITES_FILE ${CMAKE_CURRENT_BINARY_DIR}/korvex_suites.cmake)
add_custom_command(TARGET korvex_tests POST_BUILD
  COMMAND ${CMAKE_COMMAND}
          "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
          -DTEST_EXE=$<TARGET_FILE:korvex_tests>
          -DOUT_FILE=${KORVEX_SUITES_FILE}
          -DRESULT_DIR=${CMAKE_CURRENT_BINARY_DIR}/suite-results
          -DCOUNT_SCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/win/gtest_count.cmake
          -P ${CMAKE_CURRENT_SOURCE_DIR}/win/gtest_suites.cmake
  VERBATIM)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/korvex_suites_include.cmake
  "if(EXISTS \"${KORVEX_SUITES_FILE}\")\n"
  "  include(\"${KORVEX_SUITES_FILE}\")\n"
  "else()\n"
  "  add_test(korvex_tests_NOT_BUILT korvex_tests_NOT_BUILT)\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/korvex_suites_include.cmake)

# A host program that loads korvexlib.dll the way a Windows host does. It
# finds the module and the runtime DLLs beside itself.
add_executable(korvex_win_host host/win_host.cpp)
target_include_directories(korvex_win_host PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(korvex_win_host korvexlib)
add_test(NAME win_host COMMAND korvex_win_host $<TARGET_FILE_NAME:korvexlib>)

# The module's export and import tables, read from the file itself.
add_test(NAME dll_tables
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win/check_dll_tables.sh
          ${CMAKE_OBJDUMP} $<TARGET_FILE:korvexlib>)

# The module's entry point refuses a processor without SSE2 before anything
# of the module runs an SSE instruction: read from the compiled code. The
# fixture breaks those rules on purpose, so the check must reject it.
set(KORVEX_ENTRY_CHECK bash ${CMAKE_CURRENT_SOURCE_DIR}/win/check_dll_entry.sh ${CMAKE_OBJDUMP} ${CMAKE_NM})
add_test(NAME dll_entry COMMAND ${KORVEX_ENTRY_CHECK} $<TARGET_FILE:korvexlib>)
add_library(korvex_entry_fixture SHARED win/entry_fixture.cpp)
add_test(NAME dll_entry_rejects_fixture COMMAND ${KORVEX_ENTRY_CHECK} $<TARGET_FILE:korvex_entry_fixture>)
set_tests_properties(dll_entry_rejects_fixture PROPERTIES PASS_REGULAR_EXPRESSION
  "holds SSE or MMX instructions.*reads no CPUID.*reaches [^ ]+ by call.*constructor [^ ]*GLOBAL__sub_I[^ ]* runs before")

# The same table of calls through the Linux shared library and through the
# Windows module under Wine: every line must match. The Linux side is the
# release preset's build, brought up to date (or configured and built) first.
set(KORVEX_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build/release)
add_test(NAME xplat.native_build
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/xplat/build_native.sh ${CMAKE_SOURCE_DIR} ${KORVEX_NATIVE_BUILD})
set_tests_properties(xplat.native_build PROPERTIES FIXTURES_SETUP korvex_native)
add_test(NAME xplat.identical
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/xplat/compare.sh
          ${KORVEX_NATIVE_BUILD}/tests/korvex_xplat ${KORVEX_NATIVE_BUILD}/libkorvexlib.so
          ${CMAKE_SOURCE_DIR}/data/chelsea.ppm
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:korvex_xplat> $<TARGET_FILE_NAME:korvexlib>)
set_tests_properties(xplat.identical PROPERTIES FIXTURES_REQUIRED korvex_native)
