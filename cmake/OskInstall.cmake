include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS oskloader EXPORT oskloaderTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/oskloader
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
install(EXPORT oskloaderTargets
    NAMESPACE oskloader::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/oskloader)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/oskloaderConfig.cmake.in
    ${PROJECT_BINARY_DIR}/oskloaderConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/oskloader)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/oskloaderConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/oskloaderConfig.cmake
    ${PROJECT_BINARY_DIR}/oskloaderConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/oskloader)

configure_file(${PROJECT_SOURCE_DIR}/cmake/oskloader.pc.in ${PROJECT_BINARY_DIR}/oskloader.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/oskloader.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
