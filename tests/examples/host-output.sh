#!/usr/bin/env bash
# examples/host as a user runs it, with the library's log on: on a sequence of sample frames
# (through its frame pattern), on damaged frames (a frame of the fuzzers' regression corpus, which
# opens with channels that cannot be decoded, and a sample frame cut short, which does not open)
# and on a missing file. Checks what it prints and its exit status.
#
# Usage: host-output.sh HOST OSK CORPUS_FRAME
#   HOST          the example host program (built in the tree, or against an installed package)
#   OSK           the osk program, which writes the sample frames
#   CORPUS_FRAME  a damaged frame (tests/regress/Frame/...)
set -euo pipefail
host="$1"
osk="$2"
corpus="$3"

work="$(mktemp -d "${TMPDIR:-/tmp}/oskloader-host.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "example host: $*" >&2; exit 1; }
expect() {  # text, then an extended regular expression one of its lines must match
    grep -Eq -- "$2" <<<"$1" || fail "no line matches '$2' in:"$'\n'"$1"
}

"$osk" sample "$work/seq" --size 8 --frames 2 >/dev/null || fail "osk sample failed"
export OSKLOADER_LOG="$work/log.txt"
number='-?[0-9][0-9.e+-]*'

# A sequence through the host's own frame pattern.
out="$("$host" "$work/seq/smoke_####.osk" 1 2)" || fail "the host failed on the sample frames"
expect "$out" '^oskloader 3\.4\.0$'
for n in 1 2; do expect "$out" "^frame $work/seq/smoke_000$n\.osk\$"; done
expect "$out" '^resolution 8 x 12 x 8$'
expect "$out" "^transform x \(0\.1, 0, 0\) y \(0, 0\.1, 0\) z \(0, 0, 0\.1\) offset \($number, 0, $number\)\$"
expect "$out" "^channel 2 smoke \[0, $number\]\$"
expect "$out" "^channel 3 speed \[$number, $number\]\$"
expect "$out" "^channel 7 red \[$number, $number\]\$"
expect "$out" '^group embers: 120 particles$'
expect "$out" '^group embers: 240 particles$'
expect "$out" '^group sparks: 50 particles$'
expect "$out" '^  channel 0 position: 3 x 4 bytes, value type 10$'
expect "$out" '^  channel 10 id: 1 x 8 bytes, value type 7$'
expect "$out" "^  particle 0 at \($number, $number, $number\)\$"
expect "$out" '^  id 1060 is particle 60$'
[ "$(grep -c '^frame ' <<<"$out")" -eq 2 ] || fail "not two frames:"$'\n'"$out"

# A damaged frame the library still opens: what cannot be decoded is said so, channel by channel.
cp "$corpus" "$work/corpus.osk"
out="$("$host" "$work/corpus.osk")" || fail "the host failed on $corpus"
expect "$out" '^channel 2 smoke: cannot be decoded$'

# Frames that cannot be opened: the library's reason, and exit status 1.
head -c 200 "$work/seq/smoke_0001.osk" >"$work/cut.osk"
for case in "cut.osk|truncated at byte 200: it ends inside the grid records \[x41\]" \
            "missing.osk|no such file"; do
    file="$work/${case%%|*}"
    reason="${case#*|}"
    if err="$("$host" "$file" 2>&1 >/dev/null)"; then fail "the host opened $file"; fi
    expect "$err" "^cannot open $file: $reason\$"
done
echo "example host: sample sequence, damaged frames and a missing file: ok"
