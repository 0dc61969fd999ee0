# The 32-bit Windows module (korvexlib.dll), cross-compiled with mingw-w64 and
# tested under Wine. Included from the top-level CMakeLists.txt when WIN32.
#
# - The JPEG and JPEG 2000 codecs are built from Debian's source packages of
#   the versions the Linux build links, as static libraries, into a prefix in
#   the build directory (scripts/build-win-codecs.sh). The script runs at every
#   configure: it reuses the prefix while its stamp names the versions of the
#   installed -dev packages and rebuilds it when they differ, so that the
#   Linux/Windows comparison always compares the same codec versions.
# - The C++ runtime stays shared: a MemoryException thrown in the module only
#   reaches a host's typed handler when both use the same libgcc_s_dw2-1.dll
#   and libstdc++-6.dll, so those (and libwinpthread-1.dll, which they need)
#   are copied beside korvexlib.dll.
# - Windows programs run under Wine (cmake/wine-run.sh) in a 32-bit prefix
#   inside the build directory.

set(KORVEX_CODEC_PREFIX ${CMAKE_BINARY_DIR}/codecs CACHE PATH "Prefix of the cross-built static codec libraries")
message(STATUS "Windows codecs in ${KORVEX_CODEC_PREFIX}")
execute_process(
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/build-win-codecs.sh ${KORVEX_CODEC_PREFIX} ${CMAKE_TOOLCHAIN_FILE}
  RESULT_VARIABLE korvex_codec_status)
if(NOT korvex_codec_status EQUAL 0)
  message(FATAL_ERROR "The Windows codecs in ${KORVEX_CODEC_PREFIX} are not usable (see the message above)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${KORVEX_CODEC_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} ${KORVEX_CODEC_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# OpenJPEG's header declares its functions as DLL imports unless told that
# the library is linked statically.
add_compile_definitions(OPJ_STATIC)

# Every program and DLL in one directory, so the loader finds korvexlib.dll
# and the runtime DLLs beside the programs that load them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(KORVEX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${KORVEX_WINEPREFIX})

set(KORVEX_RUNTIME_DLLS)
foreach(dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "The compiler does not ship ${dll}")
  endif()
  file(REAL_PATH "${dll_path}" dll_path)
  list(APPEND KORVEX_RUNTIME_DLLS ${dll_path})
endforeach()

# Makes `target` the Windows module: named korvexlib.dll, exporting what the
# module-definition file lists and nothing else, with the runtime DLLs beside it.
function(korvex_windows_module target def_file)
  target_sources(${target} PRIVATE ${def_file})
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${def_file})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KORVEX_RUNTIME_DLLS} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
