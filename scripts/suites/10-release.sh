# The normal build and its whole test suite, after the check that every include points down the
# layers.
osk_say "checking the layers"
"$OSK_ROOT/scripts/check-layers" || osk_die "an include points up the layers"
osk_run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSK_WERROR=ON -DOSK_REQUIRE_PLUGINS=ON \
    -DOSK_REQUIRE_PYTHON=ON
