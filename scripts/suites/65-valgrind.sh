# The damaged-file tests once more under valgrind (memcheck), in the plain-loops suite's tree,
# which has debug information: reads of uninitialised memory and invalid accesses that the
# sanitizers' build may not show.
osk_say "damaged-file tests under valgrind"
osk_plain_tree
OSK_SWEEP_ITERATIONS=300 valgrind --quiet --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite build/plain/tests/damaged/damaged_tests \
    --gtest_brief=1 >build/plain/valgrind-damaged.log 2>&1 \
    || { tail -60 build/plain/valgrind-damaged.log >&2; osk_die "valgrind found errors in the damaged-file tests"; }
