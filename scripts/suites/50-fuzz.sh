# Fuzzing: every libFuzzer target of fuzz/ (clang, ASan + UBSan, tight size limits) replays its
# seeds and regression inputs, then fuzzes for OSK_FUZZ_SECONDS each, OSK_JOBS targets at a
# time (default 40 s, 20 s with fewer than four jobs, so that a small machine stays inside the
# run's time budget). Any crash, leak, timeout or out-of-memory input fails the suite and is
# kept in build/fuzz/findings/<target>/ (copy it to tests/regress/<target>/ once fixed). Each
# input runs under an allocation budget in proportion to its size (fuzz/FuzzHelpers.h); inputs
# may grow to 1 MiB, long enough for an amplification of a few hundred times to pass any
# constant.
fuzz_dir=build/fuzz
mkdir -p "$fuzz_dir"
CC=clang CXX=clang++ osk_configure "$fuzz_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSK_WERROR=ON \
    -DOSK_BUILD_FUZZ=ON -DOSK_BUILD_BENCH=OFF -DOSK_BUILD_TOOLS=OFF -DOSK_BUILD_PLUGINS=OFF \
    -DOSK_INSTALL=OFF
# Only the fuzzers and the seed maker: the tests already ran in the other trees.
fuzz_targets=$(cd fuzz && ls Fuzz*.cpp | sed -e 's/^Fuzz/fuzz_/' -e 's/\.cpp$//')
osk_build "$fuzz_dir" --target osk_fuzz_seeds $fuzz_targets
"$fuzz_dir/fuzz/osk_fuzz_seeds" "$fuzz_dir/fuzz-seeds" >/dev/null

if [ "$OSK_JOBS" -ge 4 ]; then fuzz_seconds="${OSK_FUZZ_SECONDS:-40}"; else fuzz_seconds="${OSK_FUZZ_SECONDS:-20}"; fi
fuzz_one() {
    local target="$1"
    local corpus="$fuzz_dir/corpus/$target" findings="$fuzz_dir/findings/$target"
    mkdir -p "$corpus" "$findings"
    local seeds=()
    [ -d "$fuzz_dir/fuzz-seeds/$target" ] && seeds+=("$fuzz_dir/fuzz-seeds/$target")
    [ -d "tests/regress/$target" ] && seeds+=("tests/regress/$target")
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "$fuzz_dir/fuzz/fuzz_$target" "$corpus" "${seeds[@]}" \
        -dict=fuzz/dict/osk.dict -max_total_time="$fuzz_seconds" -timeout=5 \
        -malloc_limit_mb=64 -rss_limit_mb=512 -max_len=1048576 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$fuzz_dir/$target.log" 2>&1
    local rc=$?
    if [ $rc -ne 0 ]; then
        tail -40 "$fuzz_dir/$target.log" >&2
        echo "fuzz target $target: FINDING (exit $rc), inputs in $findings" >&2
        return 1
    fi
    printf '  %-16s %s\n' "$target" "$(grep -E '^stat::number_of_executed_units' "$fuzz_dir/$target.log" | awk '{print $2}') executions"
}
export -f fuzz_one
export fuzz_dir fuzz_seconds
targets=$(cd "$fuzz_dir/fuzz" && ls fuzz_* 2>/dev/null | sed 's/^fuzz_//')
if [ -n "$targets" ]; then
    osk_say "fuzzing $(echo $targets | wc -w) targets for ${fuzz_seconds}s each"
    printf '%s\n' $targets | xargs -P "$OSK_JOBS" -I{} bash -c 'fuzz_one {}' \
        || osk_die "fuzzing found a failure"
fi
