#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it as an installer would see it.
set -euo pipefail
build="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/out/vantra_*.deb)"
echo "package: $(basename "$deb")"

# Files a user needs; a lost install rule shows up here.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
libdir=/usr/lib/vantra/

for f in "${libdir}bin/Vantra" "${libdir}lib/libapp.so" "${libdir}lib/libvantra_secure_storage.so" \
         /usr/bin/vantra /usr/share/applications/vantra.desktop /usr/share/pixmaps/vantra.png \
         /usr/share/doc/vantra/copyright /usr/share/doc/vantra/licenses/LICENSE.Roboto.txt \
         /usr/share/doc/vantra/licenses/LICENSE.MaterialIcons.txt \
         /usr/share/doc/vantra/licenses/datenlizenz_deutschland_v2_0.pdf \
         /usr/share/doc/vantra/licenses/quellenvermerk_datenlizenz_deutschland.txt; do
  grep -qx -- "$f" "$work/files" || fail "missing $f"
done

# Dependencies: the shared libraries found by dpkg-shlibdeps, plus every QML module the
# pages import (these are loaded at run time, no library scan sees them).
depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' | grep -v '^$' >"$work/depends"
for lib in libqt6quick6 libqt6keychain1 libssl3; do
  grep -qx "$lib" "$work/depends" || fail "Depends lacks $lib"
done
qmldir=/usr/lib/x86_64-linux-gnu/qt6/qml
grep -rhoE '^import (Qt[A-Za-z0-9.]+)' "$source/app" --include='*.qml' | awk '{print $2}' | sort -u >"$work/imports"
while read -r module; do
  dir="$qmldir/${module//.//}"
  [ -f "$dir/qmldir" ] || fail "imported module $module is not installed here"
  pkg="$(dpkg -S "$dir/qmldir" | cut -d: -f1)"
  grep -qx "$pkg" "$work/depends" || fail "Depends lacks $pkg (import $module)"
done <"$work/imports"

# Desktop entry: valid and pointing at the installed command.
if command -v desktop-file-validate >/dev/null; then
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/vantra.desktop >"$work/vantra.desktop"
  desktop-file-validate "$work/vantra.desktop" || fail "desktop entry"
fi

# Unpacked into a throw-away root: every library resolves and the program starts and stays up.
dpkg-deb -x "$deb" "$work/root"
for bin in "$work/root${libdir}bin/Vantra" "$work/root${libdir}lib/libapp.so"; do
  if env -u LD_LIBRARY_PATH ldd "$bin" | grep -q 'not found'; then
    env -u LD_LIBRARY_PATH ldd "$bin" | grep 'not found' >&2
    fail "unresolved libraries in $bin"
  fi
done
mkdir -p "$work/home"
set +e
env -u LD_LIBRARY_PATH HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
    QT_QPA_PLATFORM=offscreen VANTRA_INSTANCE_URL=https://127.0.0.1:9 \
    timeout 8 "$work/root/usr/bin/vantra" >"$work/run.log" 2>&1
rc=$?
set -e
if [ "$rc" -ne 124 ]; then
  cat "$work/run.log" >&2
  fail "the unpacked program ended early (exit $rc)"
fi
grep -q "Starting Vantra" "$work/run.log" || { cat "$work/run.log" >&2; fail "no start line"; }
echo "package ok"
