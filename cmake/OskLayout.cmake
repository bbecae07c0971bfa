# Where things are installed, and where the library looks for the companion plug-ins.
#
# The plug-ins go to OSK_INSTALL_PLUGINDIR below the prefix. The library finds that folder from
# its own file: the path from the library's folder (libdir; bindir for a Windows DLL) and from a
# program's folder (bindir, for osk and other programs that link the library's objects) to the
# plug-in folder is compiled in, relative, so that an installed tree can be moved as a whole.
include(GNUInstallDirs)

set(OSK_INSTALL_PLUGINDIR "${CMAKE_INSTALL_LIBDIR}/oskloader/plugins" CACHE STRING
    "Folder of the companion plug-ins, below the install prefix (or absolute)")
set(OSK_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/oskloader" CACHE STRING
    "Folder of the README and documentation, below the install prefix (or absolute)")

# An install directory as an absolute path (relative ones are below the prefix).
function(osk_full_install_dir out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

osk_full_install_dir(_osk_plugins "${OSK_INSTALL_PLUGINDIR}")
osk_full_install_dir(_osk_bin "${CMAKE_INSTALL_BINDIR}")
if(WIN32)
    set(_osk_lib "${_osk_bin}")  # a DLL lives with the programs
else()
    osk_full_install_dir(_osk_lib "${CMAKE_INSTALL_LIBDIR}")
endif()
file(RELATIVE_PATH OSK_PLUGINS_FROM_LIBRARY "${_osk_lib}" "${_osk_plugins}")
file(RELATIVE_PATH OSK_PLUGINS_FROM_PROGRAM "${_osk_bin}" "${_osk_plugins}")
if(OSK_PLUGINS_FROM_LIBRARY STREQUAL "")
    set(OSK_PLUGINS_FROM_LIBRARY ".")
endif()
if(OSK_PLUGINS_FROM_PROGRAM STREQUAL "")
    set(OSK_PLUGINS_FROM_PROGRAM ".")
endif()

# The build tree, whose plug-ins (plugins/<name>/) modules that live in it use. Not on Windows:
# the plug-ins are not cross-built there, and the emulator names paths otherwise.
set(OSK_BUILD_TREE "")
if(NOT WIN32)
    file(REAL_PATH "${PROJECT_BINARY_DIR}" OSK_BUILD_TREE)
endif()
