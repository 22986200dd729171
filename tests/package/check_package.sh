#!/usr/bin/env bash
# Checks a built Debian package the way a distribution would, and runs what it holds from
# a temporary root: nothing is installed into this machine's own system.
#   tests/package/check_package.sh build-package/wavebrook_<version>_<arch>.deb <version>
set -euo pipefail
deb=$(realpath "$1")
version=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

echo "-- the files"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's#^\./#/#' | sort > "$work/files"
sort "$here/package-files.txt" > "$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package does not hold exactly package-files.txt"

echo "-- the README's pictures beside it"
grep -o '](docs/[^)]*)' "$here/../../README.md" | sed 's#^](\(.*\))$#\1#' | sort -u > "$work/linked"
[ -s "$work/linked" ] || fail "README.md links no picture (has the link form changed?)"
while read -r picture; do
  grep -qx "/usr/share/doc/wavebrook/$picture" "$work/files" || fail "README.md links $picture, which the package does not hold"
done < "$work/linked"

echo "-- the control fields"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'fonts-dejavu-core' <<<"$depends" || fail "Depends does not name fonts-dejavu-core"
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks what dpkg-shlibdeps finds"
grep -q 'libminizip1' <<<"$depends" || fail "Depends does not name libminizip1, through which the programs read and write session files"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"

echo "-- the board's side: the udev rule's text and the firmware"
[ "$(dpkg-deb -f "$deb" Suggests)" = avrdude ] || fail "Suggests is not avrdude"
dpkg -x "$deb" "$work/board"
python3 "$here/udev_rule_check.py" "$work/board/usr/lib/udev/rules.d/70-wavebrook.rules" || fail "the udev rule (above)"
hex=$work/board/usr/share/wavebrook/firmware/wavebrook-mega2560.hex
# Intel hex: records of ':', count, address, type, data and checksum; ends with the EOF record.
grep -qvE '^:[0-9A-F]{10,}$' <(tr -d '\r' < "$hex") && fail "the firmware is not Intel hex"
[ "$(tail -n 1 "$hex" | tr -d '\r')" = ":00000001FF" ] || fail "the firmware's last record is not the end of file"
[ "$(wc -l < "$hex")" -gt 10 ] || fail "the firmware holds next to nothing"

echo "-- lintian"
lintian_rc=0
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || lintian_rc=$?
grep -v '^running with root privileges' "$work/lintian" || true
[ "$lintian_rc" -eq 0 ] || fail "lintian reports errors"

root=$work/root
dpkg -x "$deb" "$root"
echo "-- desktop entry and metainfo"
desktop-file-validate "$root/usr/share/applications/org.wavebrook.Wavebrook.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.wavebrook.Wavebrook.metainfo.xml"

echo "-- the programs' versions"
for program in "$root"/usr/bin/*; do
  got=$("$program" --version)
  [ "$got" = "$(basename "$program") $version" ] || fail "$(basename "$program") --version printed '$got'"
  echo "$got"
done

echo "-- the window opens the simulator's port"
"$root/usr/bin/wavebrook-devsim" --link "$work/sim" >/dev/null &
for _ in $(seq 50); do [ -e "$work/sim" ] && break; sleep 0.1; done
printf '[Ports]\nCOM1=%s\n' "$work/sim" > "$work/wavebrook.INI"
# A real X server here, not the offscreen platform the widget tests use.
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 HOME=$work XDG_CONFIG_HOME=$work/config
dbus-run-session -- xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
  "$1/usr/bin/wavebrook" --ini "$2/wavebrook.INI" & app=$!
  /usr/bin/python3 "$3/lamp_check.py" "Com port 1 opened"; rc=$?
  kill $app; wait $app 2>/dev/null; exit $rc' _ "$root" "$work" "$here" 2>"$work/gui.log" \
  || { cat "$work/gui.log" >&2; fail "the unpacked wavebrook did not show \"Com port 1 opened\""; }
echo "-- package check passed"
