#!/usr/bin/env bash
# Starts the client from the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/bin/quarn-client ]; then
  echo "The client is not built yet: build/bin/quarn-client does not exist." >&2
  exit 1
fi
exec build/bin/quarn-client
