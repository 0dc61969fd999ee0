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

# Nothing beyond i686 runs before the module's DllMain has refused a processor
# without SSE or SSE2: read from the compiled start-up code, DllMain and the
# constructor list (win/check_dll_entry.sh). Each fixture module of
# win/entry_fixture.cpp breaks one rule (the clean one none), and each test
# below names the failure the check must report on it.
set(KORVEX_ENTRY_CHECK bash ${CMAKE_CURRENT_SOURCE_DIR}/win/check_dll_entry.sh
    ${CMAKE_OBJDUMP} ${CMAKE_NM} ${CMAKE_CXX_COMPILER})
add_test(NAME dll_entry COMMAND ${KORVEX_ENTRY_CHECK} $<TARGET_FILE:korvexlib>)
foreach(fixture_case CLEAN DLLMAIN_CALLS DLLMAIN_BEYOND_I686 STARTUP_SSE EARLY_OWN_CODE OWN_ENTRY)
  string(TOLOWER ${fixture_case} fixture_name)
  add_library(korvex_entry_fixture_${fixture_name} SHARED win/entry_fixture.cpp)
  target_compile_definitions(korvex_entry_fixture_${fixture_name} PRIVATE ENTRY_FIXTURE_${fixture_case})
endforeach()
target_link_options(korvex_entry_fixture_own_entry PRIVATE -Wl,-e,_fixtureEntry@12)
set(KORVEX_OPEN_CTOR_LIST ${CMAKE_CURRENT_BINARY_DIR}/korvex_entry_fixture_open_ctor_list.dll)
add_custom_command(OUTPUT ${KORVEX_OPEN_CTOR_LIST}
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win/open_ctor_list.sh ${CMAKE_OBJDUMP} ${CMAKE_NM}
          $<TARGET_FILE:korvex_entry_fixture_clean> ${KORVEX_OPEN_CTOR_LIST}
  DEPENDS korvex_entry_fixture_clean ${CMAKE_CURRENT_SOURCE_DIR}/win/open_ctor_list.sh
  VERBATIM)
add_custom_target(korvex_entry_fixture_open_ctor_list ALL DEPENDS ${KORVEX_OPEN_CTOR_LIST})

add_test(NAME dll_entry_accepts_fixture COMMAND ${KORVEX_ENTRY_CHECK} $<TARGET_FILE:korvex_entry_fixture_clean>)
# The check's last line gives its verdict (its exit status is not looked at
# once an expression is set).
function(korvex_entry_rejects test module failure)
  add_test(NAME dll_entry_rejects_${test} COMMAND ${KORVEX_ENTRY_CHECK} ${module})
  set_tests_properties(dll_entry_rejects_${test} PROPERTIES PASS_REGULAR_EXPRESSION
    "${failure}.*dll_entry: [0-9]+ failures")
endfunction()
set(before_check "runs before _DllMain@12's processor check and is not the C runtime's code")
set(beyond "runs an instruction beyond i686 at [0-9a-f]+:")
korvex_entry_rejects(dllmain_rules $<TARGET_FILE:korvex_entry_fixture_dllmain_calls>
  "__GLOBAL__sub_I[^ ]* ${before_check} \\(constructor .*_DllMain@12 reads no CPUID.*_DllMain@12 reaches [^ ]+ by call.*_DllMain@12 ${beyond} [a-z0-9]+ +[^ ]*%xmm")
# Every instruction of the fixture's list, each reported on its own line, in
# order; the i686 instructions after them must not be.
set(listed "")
foreach(instruction sfence lfence mfence prefetchnta prefetcht0 prefetcht1 prefetcht2 prefetchw
                    movnti clflush stmxcsr ldmxcsr "movd +[^ ]*%mm0" emms "movd +[^ ]*%xmm0" fisttpl popcnt)
  string(APPEND listed ".*_DllMain@12 ${beyond} ${instruction}")
endforeach()
korvex_entry_rejects(beyond_i686_in_dllmain $<TARGET_FILE:korvex_entry_fixture_dllmain_beyond_i686> "${listed}")
set_tests_properties(dll_entry_rejects_beyond_i686_in_dllmain PROPERTIES FAIL_REGULAR_EXPRESSION
  "beyond i686 at [0-9a-f]+: (cmov|pause|fld1|fstp)")
korvex_entry_rejects(beyond_i686_in_cold_part $<TARGET_FILE:korvex_entry_fixture_dllmain_beyond_i686>
  "_DllMain@12\\.cold reaches <[^ ]+> by call.*_DllMain@12\\.cold ${beyond} emms")
korvex_entry_rejects(beyond_i686_in_startup_code $<TARGET_FILE:korvex_entry_fixture_startup_sse>
  "start-up code __pei386_runtime_relocator ${beyond} sfence \\(entry _DllMainCRTStartup@12 > [^)]*__pei386_runtime_relocator\\)")
korvex_entry_rejects(own_code_by_address $<TARGET_FILE:korvex_entry_fixture_startup_sse>
  "_fixtureLoadedHelper ${before_check} \\(entry [^)]*__pei386_runtime_relocator > _fixtureLoadedHelper\\)")
korvex_entry_rejects(own_tls_callback $<TARGET_FILE:korvex_entry_fixture_early_own_code>
  "_fixtureTlsCallback@12 ${before_check} \\(TLS callback _fixtureTlsCallback@12\\)")
korvex_entry_rejects(own_c_initialiser $<TARGET_FILE:korvex_entry_fixture_early_own_code>
  "_fixtureCInitialiser ${before_check} \\(C initialiser _fixtureCInitialiser\\)")
korvex_entry_rejects(own_entry_point $<TARGET_FILE:korvex_entry_fixture_own_entry>
  "_fixtureEntry@12 ${before_check} \\(entry _fixtureEntry@12\\).*the entry point _fixtureEntry@12 never reaches _DllMain@12")
korvex_entry_rejects(open_ctor_list ${KORVEX_OPEN_CTOR_LIST}
  "the constructor list at 0x[0-9a-f]+ has no 0 terminator within its section")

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
