#!/usr/bin/env bash
# osk finds the companion plug-ins from its own file as the system names it, never from argv[0]
# or the current directory. Started through PATH and through a symbolic link in another
# directory, from a folder of frames whose surroundings carry a planted vdblink (one whose
# Initialize fails) everywhere a lookup relative to argv[0] or the current directory would go,
# it converts osk -> vdb -> osk with the real plug-in.
#
# Usage: osk-finds-plugins.sh OSK PLANTED_PLUGIN WORK_DIR
set -euo pipefail
osk="$1"
planted="$2"
work="$3"

rm -rf "$work"
mkdir -p "$work/frames" "$work/plugins/vdblink" "$work/links"
ext="${planted##*.}"
for dir in "$work/plugins/vdblink" "$work/frames" "$work/links"; do
    cp "$planted" "$dir/vdblink.$ext"
done
ln -s "$osk" "$work/links/osk"
unset OSKLOADER_PLUGINS
cd "$work/frames"

through_path() { PATH="$(dirname "$osk"):$PATH" osk "$@"; }
through_link() { ../links/osk "$@"; }

through_path sample . --frames 1 --size 8
through_path convert smoke_0001.osk a.vdb
through_link convert a.vdb b.osk
through_link convert b.osk c.vdb
through_path convert c.vdb d.osk
for f in a.vdb b.osk c.vdb d.osk; do
    [ -s "$f" ] || { echo "missing: $f" >&2; exit 1; }
done
# The grids came back through the plug-in: the same channels as the sample's.
want="$(through_path info smoke_0001.osk | grep -o ' temperature .*fuel')"
got="$(through_link info d.osk | grep -o ' temperature .*fuel')"
[ -n "$want" ] && [ "$want" = "$got" ] || { echo "channels differ: '$want' vs '$got'" >&2; exit 1; }
echo "osk found vdblink through PATH and through a link"
