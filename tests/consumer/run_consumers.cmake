# Installs the built library into a fresh prefix inside the build tree, checks
# what was installed, then builds and runs the host in host.cpp twice outside
# the source tree: through find_package(korvexlib) and through pkg-config.
#
# Variables: BUILD_DIR (the configured build tree), WORK_DIR (emptied, then
# holds the prefix and the host builds), SOURCE_DIR (this folder), CXX,
# HOST_FLAGS (compile and link flags the hosts need, e.g. a sanitizer), CONFIG
# (build type, lower case), LIBDIR and INCLUDEDIR (relative install folders),
# VERSION, PKG_CONFIG, OBJDUMP, SOURCE_ROOT (the project's source tree).
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()


set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Exactly the library, its header and the two packages; nothing of the tests,
# benchmarks or demo.
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
set(expected
  ${INCLUDEDIR}/korvexlib.h
  ${LIBDIR}/cmake/korvexlib/korvexlibConfig.cmake
  ${LIBDIR}/cmake/korvexlib/korvexlibConfigVersion.cmake
  ${LIBDIR}/cmake/korvexlib/korvexlibTargets-${CONFIG}.cmake
  ${LIBDIR}/cmake/korvexlib/korvexlibTargets.cmake
  ${LIBDIR}/libkorvexlib.so
  ${LIBDIR}/libkorvexlib.so.1
  ${LIBDIR}/libkorvexlib.so.${VERSION}
  ${LIBDIR}/pkgconfig/korvexlib.pc)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files:\n  ${installed}\nexpected:\n  ${expected}")
endif()

# libkorvexlib.so -> .so.1 -> .so.<version>, whose SONAME is libkorvexlib.so.1.
foreach(pair "libkorvexlib.so:libkorvexlib.so.1" "libkorvexlib.so.1:libkorvexlib.so.${VERSION}")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 target)
  file(READ_SYMLINK ${prefix}/${LIBDIR}/${name} link)
  if(NOT link STREQUAL target)
    message(FATAL_ERROR "${name} points at '${link}', not at ${target}")
  endif()
endforeach()
if(IS_SYMLINK ${prefix}/${LIBDIR}/libkorvexlib.so.${VERSION})
  message(FATAL_ERROR "libkorvexlib.so.${VERSION} is a link, not the library")
endif()
run("objdump" ${OBJDUMP} -p ${prefix}/${LIBDIR}/libkorvexlib.so.${VERSION})
if(NOT run_output MATCHES "SONAME +libkorvexlib\\.so\\.1\n")
  message(FATAL_ERROR "no SONAME libkorvexlib.so.1 in:\n${run_output}")
endif()

# The package names no path of the source or build tree.
file(GLOB package_files ${prefix}/${LIBDIR}/cmake/korvexlib/*.cmake ${prefix}/${LIBDIR}/pkgconfig/*.pc)
foreach(f IN LISTS package_files)
  file(READ ${f} text)
  string(FIND "${text}" "${SOURCE_ROOT}" at_source)
  string(FIND "${text}" "${BUILD_DIR}" at_build)
  if(NOT at_source EQUAL -1 OR NOT at_build EQUAL -1)
    message(FATAL_ERROR "${f} names the source or build tree:\n${text}")
  endif()
endforeach()

# Host 1: find_package(korvexlib) and korvexlib::korvexlib, in a fresh build folder.
set(cmake_host ${WORK_DIR}/cmake-host)
run("configuring the CMake host" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${cmake_host}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=${HOST_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${HOST_FLAGS}")
run("building the CMake host" ${CMAKE_COMMAND} --build ${cmake_host})
run("objdump of the CMake host" ${OBJDUMP} -p ${cmake_host}/consumer_host)
if(NOT run_output MATCHES "NEEDED +libkorvexlib\\.so\\.1\n")
  message(FATAL_ERROR "the CMake host does not need libkorvexlib.so.1:\n${run_output}")
endif()
run("running the CMake host" ${cmake_host}/consumer_host)
message(STATUS "find_package host: ${run_output}")

# Host 2: pkg-config --cflags --libs korvexlib; the codec libraries stay private.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run("pkg-config --modversion" ${PKG_CONFIG} --modversion korvexlib)
string(STRIP "${run_output}" modversion)
if(NOT modversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config reports version ${modversion}, not ${VERSION}")
endif()
run("pkg-config --cflags --libs" ${PKG_CONFIG} --cflags --libs korvexlib)
string(STRIP "${run_output}" pc_flags)
if(NOT pc_flags MATCHES "^-I[^ ]*/${INCLUDEDIR} +-L[^ ]*/${LIBDIR} +-lkorvexlib$")
  message(FATAL_ERROR "pkg-config hands a host more than korvexlib's own folders and library: ${pc_flags}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(host_flags UNIX_COMMAND "${HOST_FLAGS}")
run("pkg-config --static --libs" ${PKG_CONFIG} --static --libs korvexlib)
if(NOT run_output MATCHES "-ljpeg" OR NOT run_output MATCHES "-lopenjp2")
  message(FATAL_ERROR "the static link line misses the codec libraries: ${run_output}")
endif()
set(pc_host ${WORK_DIR}/pkgconfig-host)
file(MAKE_DIRECTORY ${pc_host})
run("building the pkg-config host" ${CXX} -std=c++17 ${host_flags} ${SOURCE_DIR}/host.cpp ${pc_flags}
    -o ${pc_host}/consumer_host)
run("running the pkg-config host" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}
    ${pc_host}/consumer_host)
message(STATUS "pkg-config host: ${run_output}")
