# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, built with clang: this
# is also the clang build of the test run (every other tree but the fuzzers' is g++), with its
# warnings as errors. Debug, so that assertions are on, with line tables only (-g1: the reports'
# source lines, and quicker to build).
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
CC=clang CXX=clang++ \
    osk_run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DOSK_WERROR=ON -DOSK_SANITIZE=ON \
        -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" \
        -DOSK_BUILD_BENCH=OFF -DOSK_REQUIRE_PLUGINS=ON
