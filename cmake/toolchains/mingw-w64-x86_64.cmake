# Cross-compiling the 64-bit Windows library with the MinGW-w64 compilers of Debian
# (g++-mingw-w64-x86-64-posix). The posix-thread variants are needed for std::thread.
#
#   cmake -S . -B build-windows -G Ninja \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
#
# Executables built this way run under wine64: the test suite is listed and run through
# CMAKE_CROSSCOMPILING_EMULATOR (set OSK_WINE_EMULATOR to a wrapper script, or leave the
# default, scripts/wine-run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OSK_MINGW_TRIPLE}-windres)

# No interprocedural register allocation: with it GCC keeps values in caller-saved registers
# across a call to an inline function that it compiled in the same file, but on Windows the
# linker may pick another file's copy of that function (one of the duplicates every file that
# uses it emits), which does clobber them.
set(CMAKE_C_FLAGS_INIT "-fno-ipa-ra")
set(CMAKE_CXX_FLAGS_INIT "-fno-ipa-ra")

# Headers and libraries come from the MinGW sysroot only; programs (cmake helpers) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${OSK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib from libz-mingw-w64-dev: the static archive, so no zlib1.dll has to travel with the DLL.
set(ZLIB_USE_STATIC_LIBS ON)

# The C run-time stays the one shared DLL of the system (msvcrt.dll): the library, the plug-ins
# and the host then share one heap, so a buffer allocated on one side of the plug-in boundary can
# be released on the other. libgcc, libstdc++ and winpthread are linked statically into every
# module, so oskloader.dll needs no DLL beside it but the system's own.
# (-static prefers static archives for every library; the system DLLs have import libraries only.)
set(OSK_STATIC_RUNTIME_FLAGS "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${OSK_STATIC_RUNTIME_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${OSK_STATIC_RUNTIME_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${OSK_STATIC_RUNTIME_FLAGS}")

if(NOT DEFINED OSK_WINE_EMULATOR)
    get_filename_component(_osk_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
    set(OSK_WINE_EMULATOR "${_osk_root}/scripts/wine-run")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${OSK_WINE_EMULATOR}" CACHE FILEPATH "Runs a Windows executable")
