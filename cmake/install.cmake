# Install and package: the shared library with its SONAME and full version
# (libkorvexlib.so -> .so.1 -> .so.1.0.0), the public header, a CMake package
# (find_package(korvexlib) gives the imported target korvexlib::korvexlib with
# its include directory, and a version file) and a pkg-config file
# korvexlib.pc, all in the GNUInstallDirs places. The codec libraries are
# private dependencies of the shared library: a host links korvexlib alone.
# Nothing of the tests, benchmarks or demo is installed.
include(CMakePackageConfigHelpers)

set_target_properties(korvexlib PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  PUBLIC_HEADER ${CMAKE_SOURCE_DIR}/include/korvexlib.h)

install(TARGETS korvexlib EXPORT korvexlibTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(KORVEX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/korvexlib)
install(EXPORT korvexlibTargets NAMESPACE korvexlib:: DESTINATION ${KORVEX_PACKAGE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/korvexlibConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/korvexlibConfig.cmake
  INSTALL_DESTINATION ${KORVEX_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/korvexlibConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/korvexlibConfig.cmake
              ${CMAKE_BINARY_DIR}/package/korvexlibConfigVersion.cmake
        DESTINATION ${KORVEX_PACKAGE_DIR})

# The pkg-config file finds the prefix from its own folder, so that the
# prefix chosen at install time (cmake --install --prefix) holds for it too.
# The codec libraries appear under Libs.private only: a host needs neither
# their headers nor their pkg-config files.
# Folders given as absolute paths stay as they are.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(KORVEX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(KORVEX_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(KORVEX_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH KORVEX_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" KORVEX_PC_UP "${KORVEX_PC_UP}")
  set(KORVEX_PC_PREFIX "\${pcfiledir}/${KORVEX_PC_UP}")
  set(KORVEX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(KORVEX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/korvexlib.pc.in ${CMAKE_BINARY_DIR}/package/korvexlib.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/korvexlib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
