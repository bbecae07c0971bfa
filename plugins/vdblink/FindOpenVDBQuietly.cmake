# vdblink_find_openvdb(): finds OpenVDB through the find module it installs, and defines
# OpenVDB::openvdb in the calling directory. Used by the plug-in and by the tests and benchmarks
# that write OpenVDB files themselves.
#
# OpenVDB installs a find module rather than a package config; Debian puts it in
# lib/<arch>/cmake/OpenVDB. That module treats TBB, Boost.Iostreams, Blosc and Imath as REQUIRED,
# so unless OSK_REQUIRE_PLUGINS is set they are probed quietly first and OpenVDB is looked for
# only when all are there: a machine without them configures, without the plug-in.
macro(vdblink_find_openvdb)
    find_path(OSK_OPENVDB_MODULE_DIR FindOpenVDB.cmake
        PATHS ${CMAKE_PREFIX_PATH} ${CMAKE_SYSTEM_PREFIX_PATH}
        PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/OpenVDB lib/cmake/OpenVDB
                      lib64/cmake/OpenVDB share/cmake/OpenVDB)
    set(vdblink_deps_found OFF)
    if(OSK_OPENVDB_MODULE_DIR)
        list(APPEND CMAKE_MODULE_PATH ${OSK_OPENVDB_MODULE_DIR})
        find_package(TBB QUIET COMPONENTS tbb)
        find_package(Boost QUIET COMPONENTS iostreams)
        find_package(Blosc QUIET)
        find_package(Imath CONFIG QUIET)
        if(TBB_FOUND AND Boost_FOUND AND Blosc_FOUND AND Imath_FOUND)
            set(vdblink_deps_found ON)
        endif()
    endif()
    if(OSK_REQUIRE_PLUGINS)
        if(NOT OSK_OPENVDB_MODULE_DIR)
            message(FATAL_ERROR "vdblink: OpenVDB's FindOpenVDB.cmake was not found "
                                "(install the packages of scripts/packages/vdblink.list)")
        endif()
        find_package(OpenVDB REQUIRED COMPONENTS openvdb)
    elseif(vdblink_deps_found)
        find_package(OpenVDB QUIET COMPONENTS openvdb)
    endif()
endmacro()
