#!/usr/bin/env bash
# Builds the Debian package of a build tree, checks that it depends on the
# package of every library its executables load, installs it into this
# machine, runs the installed kestrim from PATH under a private Xvfb, and
# removes the package again. Installing needs root, as CI runs; elsewhere,
# and on a machine that has a kestrim package installed already (which this
# would replace and then remove), it skips.
#
#     tests/package/package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
skip=77

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package needs root (CI runs as root); try it with sudo"
  exit $skip
fi
if dpkg-query -W -f='${Status}' kestrim 2>/dev/null | grep -q "install ok installed"; then
  echo "SKIP: a kestrim package is installed already, and this test would replace and remove it"
  exit $skip
fi
# One such test at a time on a machine: builds in other trees may run theirs.
exec 9>/tmp/kestrim-package-test.lock
flock 9

work=$(mktemp -d /tmp/kestrim-package-XXXXXX)
installed=""
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "$installed" ] && apt-get remove -y -qq -o DPkg::Lock::Timeout=300 kestrim >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(echo "$work"/kestrim_"$version"_*.deb)
[ -f "$deb" ] || fail "no package kestrim_${version}_*.deb in $work"
echo "== $(basename "$deb")"
dpkg-deb -c "$deb"

# The package of each library the executables link is among its dependencies
# (what those libraries link in turn, their own packages bring).
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
packages=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
dpkg-deb -x "$deb" "$work/root"
for executable in "$work"/root/usr/bin/*; do
  name=$(basename "$executable")
  ! ldd "$executable" | grep -q "not found" || fail "$name needs a library that is not installed"
  for needed in $(objdump -p "$executable" | awk '$1 == "NEEDED" {print $2}'); do
    library=$(ldd "$executable" | awk -v n="$needed" '$1 == n && $2 == "=>" {print $3}')
    [ -n "$library" ] || continue  # the dynamic loader itself
    owner=""
    for path in "$library" "$(realpath "$library")" "${library#/usr}" "/usr$library"; do
      owner=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
    done
    [ -n "$owner" ] || fail "no package owns $library, which $name links"
    grep -qxF "$owner" <<<"$packages" || fail "$name links $library of $owner, which the package does not depend on"
  done
done

apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "installing"; }
installed=yes

# From PATH, as a user runs it: nothing of the build tree on it.
export PATH=/usr/local/bin:/usr/bin:/bin
[ "$(command -v kestrim)" = /usr/bin/kestrim ] || fail "kestrim is not /usr/bin/kestrim on PATH"
said=$(kestrim --version)
echo "$said"
grep -qx "kestrim $version" <<<"$said" || fail "kestrim --version does not say kestrim $version"
grep -qx "kestrim-agent $version (/usr/bin/kestrim-agent)" <<<"$said" || fail "kestrim --version does not name the installed agent"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
said=$(DISPLAY=":$(cat "$work/display")" kestrim info)
echo "$said"
grep -qx "main display: 1024x768" <<<"$said" || fail "kestrim info does not see the display"
grep -qx "agent: kestrim-agent $version (/usr/bin/kestrim-agent)" <<<"$said" || fail "kestrim info does not name the installed agent"

zcat /usr/share/man/man1/kestrim.1.gz | grep -q "kestrim record" || fail "the manual page of kestrim lacks its commands"
zcat /usr/share/man/man1/kestrim-agent.1.gz | grep -q "RELEASE_ALL" || fail "the manual page of kestrim-agent lacks its commands"

apt-get remove -y -qq -o DPkg::Lock::Timeout=300 kestrim >/dev/null 2>&1 || fail "removing"
installed=""
[ ! -e /usr/bin/kestrim ] && [ ! -e /usr/bin/kestrim-agent ] || fail "removing left the executables behind"
echo "installed, ran and removed kestrim $version"
