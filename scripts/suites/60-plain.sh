# The plain loops that stand in for the vector code where a compiler or target has none
# (OSK_NO_SIMD): the codec's and the particle channels' tests run on them.
osk_say "building build/plain (OSK_NO_SIMD)"
osk_plain_tree
osk_say "testing build/plain"
ctest --test-dir build/plain -j "$OSK_JOBS" --output-on-failure --timeout 600 \
    -L '^(codec_tests|particles_tests)$' || osk_die "tests failed in build/plain"
