#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12.  Safe to run again:
# it only installs packages that are missing.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev zlib1g-dev googletest libgtest-dev libbenchmark-dev
          libgmp-dev nettle-dev libgnutls28-dev libsodium-dev python3 valgrind g++-mingw-w64-i686 mingw-w64-i686-dev libz-mingw-w64-dev wine wine32:i386)

sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif [ "${need_update:-0}" = 1 ]; then
  $sudo apt-get update -qq
fi
