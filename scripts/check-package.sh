#!/usr/bin/env bash
# Builds the Debian package in its own build folder and checks it as a distribution would:
# lintian (any error or warning fails), an install with apt, the installed program started from
# /usr (--version, and a --simulate --screenshot start on a virtual display), an upgrade to a
# higher version, removal and purge, and that nothing of the package is left but the user's data.
#
# Runs as root: it installs the package (and lintian, xvfb, xauth and dbus when missing) and
# removes it again, also when a step fails. It stops if the package is already installed.
# Usage: scripts/check-package.sh
# VPC_PACKAGE_BUILD_DIR: the build folder (build-package/); VPC_BUILD_LOCK: the lock file that
# builds on a shared machine take turns with (/tmp/vpc-build.lock).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VPC_PACKAGE_BUILD_DIR:-$root/build-package}
lock=${VPC_BUILD_LOCK:-/tmp/vpc-build.lock}
package=vorna-control-center
export DEBIAN_FRONTEND=noninteractive

step() { printf '\n== %s\n' "$*"; }
ok() { printf '   ok: %s\n' "$*"; }
fail() {
    printf '   FAILED: %s\n' "$*" >&2
    exit 1
}
# The package's dpkg status ("install ok installed", "deinstall ok config-files"), or nothing.
status() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true; }
installed_version() { dpkg-query -W -f='${Version}' "$package"; }

if [ "$(id -u)" -ne 0 ]; then
    echo "This script installs and removes the package: run it as root (sudo $0)." >&2
    exit 1
fi
if [ -n "$(status)" ] && [ "$(status)" != "unknown ok not-installed" ]; then
    echo "$package is on this machine already ($(status)): remove it (apt-get purge $package)" >&2
    echo "before checking the package, as the check ends by purging it." >&2
    exit 1
fi

tools=(lintian xvfb xauth dbus)
missing=()
for pkg in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    step "Installing the tools of the check: ${missing[*]}"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

work=$(mktemp -d /tmp/vpc-check-package.XXXXXX)
apt_log=$work/apt.log
installed_by_us=false
cleanup() {
    local rc=$?
    if $installed_by_us && [ -n "$(status)" ] && [ "$(status)" != "unknown ok not-installed" ]; then
        echo "Purging $package after the failed check." >&2
        apt-get purge -y -qq "$package" >/dev/null 2>&1 || dpkg --purge "$package" >/dev/null || true
    fi
    if [ $rc -ne 0 ] && [ -s "$apt_log" ]; then
        echo "The last apt-get output ($apt_log):" >&2
        tail -n 20 "$apt_log" >&2
    fi
    [ $rc -eq 0 ] && rm -rf "$work"
    exit $rc
}
trap cleanup EXIT

# The changelog's date is the last commit's, so the same tree gives the same package.
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
fi

# Configures, builds and packs at the given package version (empty: the program's own) and
# prints the .deb's path. Only the version-dependent files change between two versions.
make_package() {
    local version=$1
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVPC_TESTS=OFF -DVPC_BENCH=OFF -DVPC_PACKAGE_VERSION="$version" >"$work/configure.log" ||
        { cat "$work/configure.log" >&2; fail "cmake could not configure $build_dir"; }
    flock "$lock" cmake --build "$build_dir" -j "$(nproc)" >"$work/build.log" ||
        { tail -n 40 "$work/build.log" >&2; fail "the build failed (log: $work/build.log)"; }
    rm -f "$build_dir/${package}_"*.deb
    (cd "$build_dir" && cpack -G DEB >"$work/cpack.log" 2>&1) ||
        { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
    local debs=("$build_dir/${package}_"*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        fail "cpack made no single $package .deb"
    fi
    cp "${debs[0]}" "$work/"
    echo "$work/$(basename "${debs[0]}")"
}

step "Building the package (Release build in ${build_dir#"$root"/})"
command -v ninja >/dev/null || fail "ninja is missing: run scripts/setup.sh first"
first_deb=$(make_package "")
version=$(dpkg-deb -f "$first_deb" Version)
# A higher version of the same build, to install as an upgrade: only the package's version
# and changelog differ, nothing is compiled again.
upgrade_version=$version+1
upgrade_deb=$(make_package "$upgrade_version")
# The build folder goes back to the program's own version for the next build in it.
cmake -S "$root" -B "$build_dir" -DVPC_PACKAGE_VERSION= >"$work/configure.log"
ok "$(basename "$first_deb") ($(du -h "$first_deb" | cut -f1))"
ok "$(basename "$upgrade_deb"), the same build at a higher version, for the upgrade"

step "lintian $(basename "$first_deb")"
lintian --version | sed 's/^/   /'
if lintian --fail-on error,warning --display-info --show-overrides "$first_deb" >"$work/lintian.txt" 2>&1; then
    lintian_rc=0
else
    lintian_rc=$?
fi
sed 's/^/   /' "$work/lintian.txt"
errors=$(grep -c '^E: ' "$work/lintian.txt" || true)
warnings=$(grep -c '^W: ' "$work/lintian.txt" || true)
infos=$(grep -c '^I: ' "$work/lintian.txt" || true)
overridden=$(grep -c '^O: ' "$work/lintian.txt" || true)
if [ "$lintian_rc" -ne 0 ] || [ "$errors" -ne 0 ] || [ "$warnings" -ne 0 ]; then
    fail "lintian: $errors errors, $warnings warnings (exit status $lintian_rc)"
fi
ok "lintian: 0 errors, 0 warnings ($infos informational tags, $overridden overridden)"

# Everything under /usr, /etc, /var and /opt that carries the program's names, before and after.
ours() {
    find /usr /etc /var /opt \( -iname '*vorna*' -o -iname 'com.vornapad.*' \) -print 2>/dev/null |
        grep -v -E '^/var/(cache/apt|log)/' | sort || true
}
ours >"$work/before.txt"

step "Installing $(basename "$first_deb") with apt (without its Recommends)"
installed_by_us=true
apt-get install -y --no-install-recommends "$first_deb" >"$apt_log" 2>&1 || fail "apt-get install failed"
[ "$(status)" = "install ok installed" ] || fail "dpkg says: $(status)"
[ "$(installed_version)" = "$version" ] || fail "installed version $(installed_version), not $version"
dpkg-query -L "$package" | sort >"$work/files.txt"
ok "$package $version installed, $(wc -l <"$work/files.txt") paths"
for path in /usr/bin/vorna-control-center /usr/bin/vorna-ctl \
    /usr/lib/vorna-control-center/vorna-audio-capture; do
    [ -x "$path" ] || fail "$path is not an executable"
done
ok "programs in /usr/bin, the capture companion in /usr/lib/vorna-control-center"

# The user of the check: a home folder of its own, whose data must outlive the package.
user_home=$work/home
mkdir -p "$user_home" "$work/runtime"
chmod 0700 "$work/runtime"
as_user() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$user_home" \
        XDG_DATA_HOME="$user_home/.local/share" XDG_CONFIG_HOME="$user_home/.config" \
        XDG_CACHE_HOME="$user_home/.cache" XDG_RUNTIME_DIR="$work/runtime" "$@"
}

# Starts the installed program: its version, then a simulated keypad and a picture of the window.
check_installed_program() {
    local expected=$1 answer shot=$work/screenshot-$1.png
    answer=$(as_user /usr/bin/vorna-control-center --version) || fail "--version failed"
    grep -q -F "$expected" <<<"$answer" || fail "--version says \"$answer\", not $expected"
    ok "vorna-control-center --version: $answer"
    as_user timeout 120 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
        /usr/bin/vorna-control-center --simulate --screenshot "$shot" >"$work/run.log" 2>&1 ||
        { cat "$work/run.log" >&2; fail "the installed program's --simulate --screenshot start failed"; }
    if [ ! -s "$shot" ] || [ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
        fail "no PNG picture at $shot"
    fi
    local size
    size=$(od -An -tu1 -j16 -N8 "$shot" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
    ok "/usr/bin/vorna-control-center --simulate --screenshot: a ${size} picture of the window"
    # what it says it read: the installed skin and data, never this source tree's
    if ! grep -q -F "Skin folder: /usr/share/vorna-control-center/skin/" "$work/run.log" ||
        ! grep -q -F "Default data folder: /usr/share/vorna-control-center/DefaultData" "$work/run.log"; then
        cat "$work/run.log" >&2
        fail "the installed program did not take its skin and data from /usr/share"
    fi
    ok "skin and default data read from /usr/share/vorna-control-center"
}
step "Starting the installed program"
check_installed_program "$version"
[ -d "$user_home/.local/share/VORNAPADQMT58ControlCenter" ] ||
    fail "the program made no user data folder in $user_home/.local/share"
ok "user data in $user_home/.local/share/VORNAPADQMT58ControlCenter"

step "Upgrading to $(basename "$upgrade_deb")"
apt-get install -y --no-install-recommends "$upgrade_deb" >"$apt_log" 2>&1 || fail "apt-get install (upgrade) failed"
[ "$(status)" = "install ok installed" ] || fail "dpkg says: $(status)"
[ "$(installed_version)" = "$upgrade_version" ] || fail "installed version $(installed_version), not $upgrade_version"
grep -q -F "Unpacking $package ($upgrade_version) over ($version)" "$apt_log" ||
    fail "apt did not unpack $upgrade_version over $version"
dpkg-query -L "$package" | sort >"$work/files-upgrade.txt"
cmp -s "$work/files.txt" "$work/files-upgrade.txt" || fail "the upgrade changed the list of files"
ok "$version upgraded to $upgrade_version in place, the same $(wc -l <"$work/files.txt") paths"
check_installed_program "$version"

step "Removing and purging"
apt-get remove -y "$package" >"$apt_log" 2>&1 || fail "apt-get remove failed"
case "$(status)" in
    "deinstall ok config-files" | "unknown ok not-installed" | "") ok "removed ($(status))" ;;
    *) fail "after remove dpkg says: $(status)" ;;
esac
[ ! -e /usr/bin/vorna-control-center ] || fail "/usr/bin/vorna-control-center is still there"
apt-get purge -y "$package" >"$apt_log" 2>&1 || fail "apt-get purge failed"
case "$(status)" in
    "unknown ok not-installed" | "") ok "purged: dpkg no longer knows $package" ;;
    *) fail "after purge dpkg says: $(status)" ;;
esac
installed_by_us=false

step "Looking for anything of the package left"
left=()
while IFS= read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    # Folders that other packages share (/usr/share/icons/hicolor/...) stay with their files.
    [ -d "$path" ] && [ ! -L "$path" ] && ! grep -q -i vorna <<<"$path" && continue
    left+=("$path")
done <"$work/files.txt"
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
ours >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" >"$work/names.diff"; then
    cat "$work/names.diff" >&2
    fail "files with the program's names appeared in /usr, /etc, /var or /opt"
fi
ok "none of the $(wc -l <"$work/files.txt") installed paths is left (folders shared with other packages aside)"
ok "no new file named after the program in /usr, /etc, /var or /opt"
[ -d "$user_home/.local/share/VORNAPADQMT58ControlCenter" ] || fail "the user's data went with the package"
ok "the user's data stays: $(find "$user_home/.local/share/VORNAPADQMT58ControlCenter" -type f | wc -l) files in the user's data folder"

printf '\nThe package %s (%s) passed every check.\n' "$(basename "$first_deb")" "$version"
