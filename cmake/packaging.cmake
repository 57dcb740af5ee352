# Install rules, the CMake package and pkg-config file of the library, and
# the Debian packages: the plug-in with ovlogread, and the -dev package with
# the static library, headers, CMake and pkg-config files.
include(CMakePackageConfigHelpers)

install(TARGETS qen_npapi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/mozilla/plugins COMPONENT plugin)
install(TARGETS ovlogread RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT plugin)

install(TARGETS ovcommon EXPORT ovcommonTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# Headers by directory, so every new public header is installed with them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev FILES_MATCHING PATTERN "*.h")

set(OV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ovcommon)
install(EXPORT ovcommonTargets NAMESPACE ovcommon:: DESTINATION ${OV_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ovcommonConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ovcommonConfig.cmake INSTALL_DESTINATION ${OV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ovcommonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ovcommonConfig.cmake ${CMAKE_BINARY_DIR}/ovcommonConfigVersion.cmake
              ${CMAKE_SOURCE_DIR}/cmake/FindLZ4.cmake
        DESTINATION ${OV_CMAKE_DIR} COMPONENT dev)

# The .pc file finds its prefix from where it lies, so one file serves any
# install prefix and the packages. The library is static only: every link
# needs its dependencies, so they stand in Libs as well.
file(RELATIVE_PATH OV_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" OV_PC_TO_PREFIX "${OV_PC_TO_PREFIX}")
set(OV_PC_LINK_DEPS "-lcrypto -llz4 -pthread -lrt -ldl")
configure_file(${CMAKE_SOURCE_DIR}/cmake/ovcommon.pc.in ${CMAKE_BINARY_DIR}/ovcommon.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/ovcommon.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# Debian packages: cpack -G DEB in the build tree.
set(OV_PACKAGE_CONTACT "qen_npapi maintainers <root@localhost>" CACHE STRING
    "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_NAME qen-npapi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${OV_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME qen-npapi)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PLUGIN_DESCRIPTION "Browser plug-in qen_npapi and its log reader
The NPAPI plug-in gives a web page the machine's Ethernet MAC addresses and
the installed version of the qen.detector package; ovlogread prints the
records of its shared-memory log ring.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libovcommon-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libssl-dev, liblz4-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "OvCommon library: static library, headers, CMake and pkg-config files
The common library that the qen_npapi plug-in carries: runtime, logging,
process-shared objects, digests and ciphers.")
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps reads the build machine's packages; the cross build
  # writes out what the native build computes.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(OV_PACKAGE_CROSS_DEPENDS
      "libc6 (>= 2.34), libgcc-s1 (>= 3.0), liblz4-1 (>= 0.0~r130), libssl3 (>= 3.0.0), libstdc++6 (>= 5)"
      CACHE STRING "Depends of the plug-in package in a cross build")
  set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "${OV_PACKAGE_CROSS_DEPENDS}")
else()
  set(CPACK_DEBIAN_PLUGIN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
