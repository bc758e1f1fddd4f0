# `cmake --install`: the library, the exported headers, a CMake package (find_package(Quorblet)
# gives the imported target Quorblet::quorblet7) and a pkg-config file (quorblet7.pc).
include(CMakePackageConfigHelpers)

set(QUORBLET_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorblet)

# The major version is part of the library's name (libquorblet7.so), as it is of the package files.
# The file itself is versioned (libquorblet7.so.7.0, SONAME libquorblet7.so.7), with the usual
# links, so that a game runs against the library it was linked with.
set_target_properties(quorblet7 PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS quorblet7 EXPORT QuorbletTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quorblet DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT QuorbletTargets NAMESPACE Quorblet:: DESTINATION ${QUORBLET_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorbletConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuorbletConfig.cmake INSTALL_DESTINATION ${QUORBLET_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuorbletConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuorbletConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/QuorbletConfigVersion.cmake
  DESTINATION ${QUORBLET_CMAKE_DIR})

# The .pc file finds its prefix from where it lies, so the tree can be installed anywhere
# (cmake --install --prefix) and moved.
file(RELATIVE_PATH QUORBLET_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QUORBLET_PC_TO_PREFIX "${QUORBLET_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorblet7.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quorblet7.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorblet7.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
