# The normal build and its whole test suite.
osk_run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSK_WERROR=ON -DOSK_REQUIRE_PLUGINS=ON \
    -DOSK_REQUIRE_PYTHON=ON
