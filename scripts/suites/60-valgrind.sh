# The damaged-file tests once more under valgrind (memcheck), on the normal build of suite 10:
# reads of uninitialised memory and invalid accesses that the sanitizers' build may not show.
osk_require_packages valgrind
[ -x build/release/tests/damaged/damaged_tests ] || osk_die "build/release has no damaged_tests: run suite 10 first"
osk_say "damaged-file tests under valgrind"
OSK_SWEEP_ITERATIONS=300 valgrind --quiet --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite build/release/tests/damaged/damaged_tests \
    --gtest_brief=1 >build/release/valgrind-damaged.log 2>&1 \
    || { tail -60 build/release/valgrind-damaged.log >&2; osk_die "valgrind found errors in the damaged-file tests"; }
