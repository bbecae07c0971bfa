# The Windows DLL: cross-built with MinGW-w64 and the whole test suite run under wine64.
#
# One warm wineserver serves every test executable of the run (started here with its output
# thrown away, stopped on exit); without it each executable would start its own, and ctest
# would wait for those background servers. The wine prefix is new for every run and lives in
# the build tree. The suite runs in a subshell, so its wine settings end with it.
osk_windows_suite() (
    local dir="$OSK_ROOT/build/windows"
    mkdir -p "$dir"
    export WINEPREFIX="$dir/wineprefix"
    export WINEDEBUG="-all"
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export LC_ALL=C.UTF-8
    export DISPLAY=""
    # Test executables that link oskloader.dll find it at the top of the build tree.
    export WINEPATH="Z:${dir//\//\\}"
    wineserver -k >/dev/null 2>&1 || true  # a server left by an interrupted run
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"

    osk_say "starting wine in $WINEPREFIX"
    wineserver -p >/dev/null 2>&1 </dev/null
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    "$OSK_ROOT/scripts/wine-run" wineboot.exe -i >/dev/null 2>&1 </dev/null &
    local boot=$!

    osk_say "configuring $dir"
    # Line tables only (-g1): enough to turn wine's backtraces into source lines, and a third
    # faster to compile than full debug information.
    osk_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSK_WERROR=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
        -DCMAKE_TOOLCHAIN_FILE="$OSK_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" \
        -DOSK_BUILD_BENCH=OFF -DOSK_BUILD_PLUGINS=OFF -DOSK_INSTALL=OFF
    osk_say "building $dir"
    osk_build "$dir"
    wait "$boot" || osk_die "wine could not prepare $WINEPREFIX"

    osk_say "testing $dir under wine"
    ctest --test-dir "$dir" -j "$OSK_JOBS" --output-on-failure --timeout 600 \
        || osk_die "tests failed in $dir"
    wineserver -k >/dev/null 2>&1 || true
    trap - EXIT
)
osk_windows_suite
