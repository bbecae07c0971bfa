# The thread tests (suites named Threads*) under ThreadSanitizer: several threads making first
# requests on shared frames and registry calls. Only the test programs that hold them are built.
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}"
export TSAN_OPTIONS
mkdir -p build/tsan
osk_say "configuring build/tsan"
# Line tables only (-g1): enough for the reports' source lines, and quicker to build.
osk_configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSK_WERROR=ON -DOSK_TSAN=ON -DOSK_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DOSK_BUILD_TOOLS=ON -DOSK_BUILD_PLUGINS=OFF -DOSK_INSTALL=OFF
osk_say "building build/tsan"
osk_build build/tsan --target jobs_tests codec_tests loader_tests particles_tests foreign_tests \
    foreign_race_tests stress_tests
osk_say "testing build/tsan"
ctest --test-dir build/tsan -j "$OSK_JOBS" --output-on-failure --timeout 300 -R '^Threads' \
    || osk_die "thread tests failed in build/tsan"
