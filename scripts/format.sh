#!/usr/bin/env bash
# Formats every tracked C++ source with the repository's .clang-format
# (clang-format 14, the version the install script pins);
# with --check, changes nothing and fails on the first file that differs.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run --Werror)
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 "${mode[@]}"
