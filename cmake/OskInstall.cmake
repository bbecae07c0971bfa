# Install rules, in these components:
#   development  the shared library, the public headers, the CMake package and oskloader.pc
#   tools        the osk program
#   plugins      vdblink and f3dlink, into OSK_INSTALL_PLUGINDIR (where the library and osk
#                look for them when no path list is given)
#   docs         the README files and docs/, into OSK_INSTALL_DOCDIR
#   python       the Python module (its rules are in python/CMakeLists.txt)
# `cmake --install <build> --component <name>` installs one; without --component, all of them.
# Install directories: cmake/OskLayout.cmake.
include(CMakePackageConfigHelpers)

set(OSK_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/oskloader)

# ---- development ------------------------------------------------------------------------------
install(TARGETS oskloader EXPORT oskloaderTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT development
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/oskloader
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT development
    FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
install(EXPORT oskloaderTargets
    NAMESPACE oskloader::
    DESTINATION ${OSK_CMAKE_PACKAGE_DIR}
    COMPONENT development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/oskloaderConfig.cmake.in
    ${PROJECT_BINARY_DIR}/oskloaderConfig.cmake
    INSTALL_DESTINATION ${OSK_CMAKE_PACKAGE_DIR}
    PATH_VARS OSK_INSTALL_PLUGINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/oskloaderConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/oskloaderConfig.cmake
    ${PROJECT_BINARY_DIR}/oskloaderConfigVersion.cmake
    DESTINATION ${OSK_CMAKE_PACKAGE_DIR}
    COMPONENT development)

# oskloader.pc finds its prefix from its own place (${pcfiledir}), so a moved tree still works;
# only directories given as absolute paths are written as they are.
set(OSK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    file(RELATIVE_PATH _osk_up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" _osk_up "${_osk_up}")
    set(OSK_PC_PREFIX "\${pcfiledir}/${_osk_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(OSK_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(OSK_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
if(IS_ABSOLUTE "${OSK_INSTALL_PLUGINDIR}")
    set(OSK_PC_PLUGINDIR "${OSK_INSTALL_PLUGINDIR}")
else()
    set(OSK_PC_PLUGINDIR "\${prefix}/${OSK_INSTALL_PLUGINDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/oskloader.pc.in ${PROJECT_BINARY_DIR}/oskloader.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/oskloader.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)

# ---- tools ------------------------------------------------------------------------------------
if(TARGET osk)
    install(TARGETS osk EXPORT oskloaderToolTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    install(EXPORT oskloaderToolTargets
        NAMESPACE oskloader::
        DESTINATION ${OSK_CMAKE_PACKAGE_DIR}
        COMPONENT tools)
endif()

# ---- plugins ----------------------------------------------------------------------------------
foreach(plugin vdblink f3dlink)
    if(TARGET ${plugin})
        install(TARGETS ${plugin}
            LIBRARY DESTINATION ${OSK_INSTALL_PLUGINDIR} COMPONENT plugins
            RUNTIME DESTINATION ${OSK_INSTALL_PLUGINDIR} COMPONENT plugins)
    endif()
endforeach()

# ---- docs -------------------------------------------------------------------------------------
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${OSK_INSTALL_DOCDIR} COMPONENT docs)
file(GLOB _osk_licence ${PROJECT_SOURCE_DIR}/LICENSE* ${PROJECT_SOURCE_DIR}/COPYING*)
if(_osk_licence)
    install(FILES ${_osk_licence} DESTINATION ${OSK_INSTALL_DOCDIR} COMPONENT docs)
endif()
foreach(plugin vdblink f3dlink)
    install(FILES ${PROJECT_SOURCE_DIR}/plugins/${plugin}/README.md
        DESTINATION ${OSK_INSTALL_DOCDIR} RENAME ${plugin}.md
        COMPONENT docs OPTIONAL)
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${OSK_INSTALL_DOCDIR}
    COMPONENT docs OPTIONAL)
