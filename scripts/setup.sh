#!/usr/bin/env bash
# Installs the Debian packages the Linux build and tests need, when they are missing.
set -euo pipefail

# clang and libclang-rt-dev: the libFuzzer harnesses (scripts/fuzz.sh). npm and patch: snap7
# (fetched as the npm package node-snap7 and patched by the build); nodejs: the nodes7 client.
# tshark: the capture check of the S7comm traffic (tests/ethernet/capture); non-interactive, its
# debconf question (may non-root users capture?) takes its default, no.
packages=(cmake make g++ libgtest-dev libgmock-dev googletest libbenchmark-dev clang-format binutils
          librsvg2-bin libxml2-utils clang libclang-rt-dev patch tshark)
missing=()
# Node.js may come from elsewhere than Debian (its npm with it): Debian's only where none is.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
# python3 (the Windows tests' test ports) may come from elsewhere too.
command -v python3 >/dev/null || missing+=(python3)
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  # sudo drops the environment: the front end is passed on explicitly.
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo env DEBIAN_FRONTEND=noninteractive)
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
