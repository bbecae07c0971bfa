# The build users make (CMAKE_BUILD_TYPE=Release, g++) with everything in it, the benchmarks
# and the Python module included (built in this tree only), and its whole test suite, after the
# check that every include points down the layers.
osk_say "checking the layers"
"$OSK_ROOT/scripts/check-layers" || osk_die "an include points up the layers"
osk_run_suite build/release -DCMAKE_BUILD_TYPE=Release -DOSK_WERROR=ON -DOSK_REQUIRE_PLUGINS=ON \
    -DOSK_REQUIRE_PYTHON=ON -DOSK_BUILD_TESTS=ON -DOSK_BUILD_BENCH=ON
