# Install rules (library, header, CMake package, pkg-config file) and the
# Debian packages libimgopN (the shared library) and libimgop-dev (the rest).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(IMGOP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/imgop)
target_include_directories(imgop INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS imgop EXPORT imgopTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development)
install(FILES ${IMGOP_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT imgopTargets NAMESPACE imgop:: DESTINATION ${IMGOP_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(cmake/imgopConfig.cmake.in ${PROJECT_BINARY_DIR}/imgopConfig.cmake
                              INSTALL_DESTINATION ${IMGOP_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/imgopConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/imgopConfig.cmake ${PROJECT_BINARY_DIR}/imgopConfigVersion.cmake
        DESTINATION ${IMGOP_CMAKE_DIR} COMPONENT development)

# imgop.pc names the prefix given at install time (cmake --install --prefix),
# not the one the build was configured with, so it is written while installing.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/imgop.pc.in\" \"${PROJECT_BINARY_DIR}/pc/imgop.pc\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       TYPE FILE FILES \"${PROJECT_BINARY_DIR}/pc/imgop.pc\")
" COMPONENT development)

# Debian packages: configure with -DCMAKE_INSTALL_PREFIX=/usr (multiarch
# libdir), then cpack; scripts/package.sh does both.
set(IMGOP_PACKAGE_CONTACT "imgop developers <imgop@invalid>" CACHE STRING
    "Maintainer field of the Debian packages")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME imgop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${IMGOP_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(IMGOP_RUNTIME_PACKAGE libimgop${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${IMGOP_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "image operations of VIGRA behind a flat C interface (shared library)
libimgop exports 40 C entry points that run VIGRA's image algorithms on
row-major float32 buffers the host owns: file import and export, filters,
tensors, geometry, the Fourier transform, segmentation and edges.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libimgop-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${IMGOP_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "image operations of VIGRA behind a flat C interface (development files)
The C header imgop.h, the link to the shared library, the pkg-config file
imgop.pc and the CMake package imgop (target imgop::imgop).")
include(CPack)
