#!/usr/bin/env bash
# Checks the Debian package that cpack left in BUILD_DIR/packages as a packager
# would: lintian without errors or warnings, and the desktop entry, AppStream
# metainfo and manual page it installs. Ends with a warning when the package
# holds the stand-in service instead of a real one.
# Usage: scripts/check-package.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"

debs=("$build"/packages/quarn-client_*_amd64.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "check-package: expected one quarn-client .deb in $build/packages" >&2
  exit 1
fi
deb="${debs[0]}"

# lintian warns on stderr when run as root; the checks do not depend on it.
lintian --fail-on error,warning "$deb"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

desktop-file-validate "$root"/usr/share/applications/app.quarn.client.desktop

# appstreamcli succeeds with infos and pedantic hints; any of them fails here.
metainfo="$root"/usr/share/metainfo/app.quarn.client.metainfo.xml
if ! report="$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)" ||
    grep -q '^[EWIP]: ' <<<"$report"; then
  echo "$report" >&2
  exit 1
fi

# The page must render without a warning from the formatter.
page="$root"/usr/share/man/man1/quarn-client.1.gz
warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
if [ -n "$warnings" ] || ! MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^EXIT STATUS'; then
  echo "check-package: the manual page does not render cleanly:" >&2
  echo "$warnings" >&2
  exit 1
fi

echo "check-package: $deb passes lintian and its metadata checks"

if [ "$(cat "$build"/packaging/packed-service)" = stand-in ]; then
  cat >&2 <<'EOF'

========================================================================
WARNING: this package holds the STAND-IN service, not the real quarn.
It is for trying the client and must not be given to users. Package the
real service with:  make package QUARN_SERVICE=/path/to/quarn
========================================================================
EOF
fi
