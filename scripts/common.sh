# Shared by the project's scripts: strict mode, messages, and installing missing Debian packages.
set -euo pipefail

OSK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OSK_JOBS="${OSK_JOBS:-$(nproc 2>/dev/null || echo 2)}"

osk_say() { printf '==> %s\n' "$*"; }
osk_die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# Installs those of the named Debian packages that are not installed yet; quick when all are.
osk_require_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    osk_say "installing ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || osk_die "need root (or sudo) to install: ${missing[*]}"
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq || osk_die "apt-get update failed"
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
        || osk_die "apt-get install failed for: ${missing[*]}"
}

# What the builds need: every scripts/packages/<name>.list names Debian packages, one or more a
# line ('#' starts a comment). A subsystem that needs a library adds a list of its own.
osk_list_packages() {
    local name
    for name in "$@"; do
        sed -e 's/#.*//' "$OSK_ROOT/scripts/packages/$name.list"
    done | tr -s ' \t\n' '\n' | grep -v '^$' | sort -u
}
# osk_require_lists <name>...: installs what the named lists hold.
osk_require_lists() {
    local pkgs
    mapfile -t pkgs < <(osk_list_packages "$@")
    osk_require_packages "${pkgs[@]}"
}
# Every list: what the whole test run needs.
osk_require_all_lists() {
    local names=() f
    for f in "$OSK_ROOT"/scripts/packages/*.list; do
        names+=("$(basename "$f" .list)")
    done
    osk_require_lists "${names[@]}"
}

# osk_configure <build dir> [cmake options...]: configures once, then reuses the tree.
osk_configure() {
    local dir="$1"
    shift
    cmake -S "$OSK_ROOT" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log" >&2; osk_die "configuring $dir failed"; }
}

# osk_run_suite <build dir> [cmake options...]: configure, build, run ctest.
osk_run_suite() {
    local dir="$1"
    shift
    mkdir -p "$dir"
    osk_say "configuring $dir"
    osk_configure "$dir" "$@"
    osk_say "building $dir"
    osk_build "$dir"
    osk_say "testing $dir"
    ctest --test-dir "$dir" -j "$OSK_JOBS" --output-on-failure --timeout 600 \
        || osk_die "tests failed in $dir"
}

osk_build() {
    local dir="$1"
    shift
    cmake --build "$dir" -j "$OSK_JOBS" "$@" || osk_die "building $dir failed"
}

# The small tree of the plain-loops and valgrind suites: the vector code replaced by its plain
# loops (OSK_NO_SIMD), line tables on (for valgrind's source lines), only the tests those
# suites run.
osk_plain_tree() {
    mkdir -p "$OSK_ROOT/build/plain"
    osk_configure "$OSK_ROOT/build/plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSK_WERROR=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
        -DOSK_NO_SIMD=ON -DOSK_BUILD_BENCH=OFF -DOSK_BUILD_TOOLS=OFF -DOSK_BUILD_PLUGINS=OFF \
        -DOSK_INSTALL=OFF
    osk_build "$OSK_ROOT/build/plain" --target codec_tests particles_tests damaged_tests
}
