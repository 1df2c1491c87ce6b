#!/usr/bin/env bash
# Lays out every C++ file of the repository with clang-format (.clang-format at the top).
#   scripts/format.sh           rewrites the files in place
#   scripts/format.sh --check   changes nothing; lists the files that are off and fails
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.cpp.in')
if [ "${1:-}" = --check ]; then
  off=()
  for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || off+=("$file")
  done
  if [ ${#off[@]} -gt 0 ]; then
    printf 'format: off-format (run scripts/format.sh): %s\n' "${off[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files as clang-format lays them out"
else
  clang-format -i "${files[@]}"
fi
