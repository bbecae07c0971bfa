#!/usr/bin/env bash
# The installed tree as a user gets it: `cmake --install` into a scratch prefix, which is then
# moved elsewhere as a whole (so nothing may depend on where it was installed). In the moved tree:
#   - every component is there (library, headers, CMake package and .pc; osk; the plug-ins in
#     their folder; the README files);
#   - osk, through PATH and through a link, converts osk -> vdb -> osk with the installed vdblink
#     (tests/tools/osk-finds-plugins.sh, with planted plug-ins around it);
#   - examples/host built with find_package(oskloader) and built with pkg-config each open the
#     .osk frame and the .vdb frame, through the installed vdblink; the first one's output on
#     sample, damaged and missing frames is checked (tests/examples/host-output.sh);
#   - the installed Python module, when there is one, opens the .vdb frame the same way;
#   - one component alone installs only its own files.
#
# Usage: installed-tree.sh BUILD_DIR SOURCE_DIR GENERATOR CXX_COMPILER PLANTED_PLUGIN
set -euo pipefail
build="$1"
source="$2"
generator="$3"
cxx="$4"
planted="$5"

# Outside the build tree: a library there would also find the build tree's plug-ins.
work="$(mktemp -d "${TMPDIR:-/tmp}/oskloader-installed.XXXXXX")"
trap 'rm -rf "$work"' EXIT
unset OSKLOADER_PLUGINS
fail() { echo "installed tree: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/staged" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
mv "$work/staged" "$work/tree"
tree="$work/tree"
for f in include/oskloader/oskloader.h include/oskloader/plugin.h \
         lib/liboskloader.so lib/pkgconfig/oskloader.pc \
         lib/cmake/oskloader/oskloaderConfig.cmake lib/cmake/oskloader/oskloaderConfigVersion.cmake \
         bin/osk lib/oskloader/plugins/vdblink.so lib/oskloader/plugins/f3dlink.so \
         share/doc/oskloader/README.md share/doc/oskloader/vdblink.md; do
    [ -e "$tree/$f" ] || fail "not installed: $f"
done

# osk and the installed plug-ins; the frames the hosts open come from here.
bash "$source/tests/tools/osk-finds-plugins.sh" "$tree/bin/osk" "$planted" "$work/osk"
frames="$work/osk/frames"

expect_frames() {  # host program: both frames open and describe the sample's grid
    local host="$1" f out
    for f in smoke_0001.osk a.vdb; do
        out="$("$host" "$frames/$f")" || fail "$host could not open $f"
        grep -q '^resolution 8 x 12 x 8$' <<<"$out" || fail "$host on $f said: $out"
    done
}

# A host's CMake build.
cmake -S "$source/examples/host" -B "$work/host-cmake" -G "$generator" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$tree" \
    >"$work/host-cmake.log" 2>&1 || { cat "$work/host-cmake.log"; fail "configuring the host failed"; }
cmake --build "$work/host-cmake" >>"$work/host-cmake.log" 2>&1 \
    || { cat "$work/host-cmake.log"; fail "building the host failed"; }
expect_frames "$work/host-cmake/osk_example_host"
# What it prints on sample frames, damaged frames and a missing file (the example's own checks).
bash "$source/tests/examples/host-output.sh" "$work/host-cmake/osk_example_host" "$tree/bin/osk" \
    "$source/tests/regress/Frame/block-regrows-group"

# A host built with pkg-config alone (no --define-prefix: the .pc file knows where it is).
export PKG_CONFIG_PATH="$tree/lib/pkgconfig"
libdir="$(pkg-config --variable=libdir oskloader)"
[ "$(cd "$libdir" && pwd -P)" = "$(cd "$tree/lib" && pwd -P)" ] || fail "pkg-config names $libdir"
# shellcheck disable=SC2046
"$cxx" -std=c++17 "$source/examples/host/main.cpp" -o "$work/host-pc" $(pkg-config --cflags --libs oskloader) \
    || fail "building the host with pkg-config failed"
LD_LIBRARY_PATH="$libdir" expect_frames "$work/host-pc"

# The Python module, when this build installs it: from its install folder it finds the
# installed plug-ins too.
python_dir="$(dirname "$(find "$tree/lib" -name 'oskloader.cpython-*.so' -print -quit)")"
if [ "$python_dir" != "." ]; then
    out="$(cd "$work" && PYTHONPATH="$python_dir" python3 -c \
        'import oskloader, sys; print(oskloader.open(sys.argv[1]).resolution)' "$frames/a.vdb")" \
        || fail "the installed Python module could not open a.vdb"
    [ "$out" = "(8, 12, 8)" ] || fail "the installed Python module said: $out"
fi

# One component alone.
cmake --install "$build" --prefix "$work/tools-only" --component tools >/dev/null
[ -x "$work/tools-only/bin/osk" ] || fail "the tools component has no bin/osk"
[ ! -e "$work/tools-only/include" ] && [ ! -e "$work/tools-only/lib/oskloader" ] \
    || fail "the tools component installed more than osk"
echo "installed tree: components, osk, hosts through find_package and pkg-config: ok"
