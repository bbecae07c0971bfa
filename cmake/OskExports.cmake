# The shared library exports exactly the names listed in cmake/exports.txt: a linker version
# script on ELF systems (so no weak template instantiation of the C++ runtime leaks out), and
# the compiler's dllexport attributes on Windows.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/exports.txt OSK_EXPORTED_NAMES REGEX "^[A-Za-z_]")
set(OSK_EXPORTED_NAMES ${OSK_EXPORTED_NAMES} CACHE INTERNAL "Names the shared library exports")

function(osk_limit_exports target)
    if(WIN32 OR APPLE)
        return()
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
    set(body "{\n  global:\n")
    foreach(name IN LISTS OSK_EXPORTED_NAMES)
        string(APPEND body "    ${name};\n")
    endforeach()
    string(APPEND body "  local:\n    *;\n};\n")
    file(WRITE "${script}" "${body}")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()
