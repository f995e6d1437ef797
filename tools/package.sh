#!/usr/bin/env bash
# Builds the Debian package from the release build, checks it with lintian,
# desktop-file-validate and appstreamcli, unpacks it into a throwaway root and
# runs the installed program from there. Prints the package's path last.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/install-deps.sh" >/dev/null
"$here/tools/build.sh" release >/dev/null
build="$here/build/release"
cd "$build"
rm -f zelk_*.deb
cpack -G DEB >/dev/null
deb=$(ls "$build"/zelk_*.deb)

desktop-file-validate "$here/resources/desktop/cn.zelk.Zelk.desktop"
appstreamcli validate --no-net --pedantic "$build/cn.zelk.Zelk.metainfo.xml"
# Errors and warnings fail; pedantic and info tags are shown for reading.
lintian --fail-on error,warning --suppress-tags-from-file "$here/tools/lintian-overrides.txt" "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
version=$(env -u LD_LIBRARY_PATH "$root/usr/bin/zelk" --version)
upstream=$(dpkg-deb -f "$deb" Version); upstream=${upstream%-*}
[ "$version" = "zelk $upstream" ] || { echo "package: unexpected version '$version'" >&2; exit 1; }
# --version is answered by the launcher alone; --help loads the program's library from the private folder.
env -u LD_LIBRARY_PATH "$root/usr/bin/zelk" --help | grep -q '^Usage: zelk' || { echo "package: the program library does not load" >&2; exit 1; }
echo "$deb"
