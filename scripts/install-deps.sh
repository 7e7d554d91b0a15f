#!/usr/bin/env bash
# Installs every Debian package Quillmar needs to build, test and benchmark.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config locales
  libsqlite3-dev nlohmann-json3-dev libzip-dev libpcre2-dev
  libsimdjson-dev libpugixml-dev
  libexpat1-dev libfreexl-dev zlib1g-dev
  libreoffice-writer-nogui libreoffice-calc-nogui
  poppler-utils qpdf
  libgtest-dev libgmock-dev googletest
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-noto-color-emoji
  miller time
  gnumeric xlsx2csv unzip
  clang libfuzzer-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The program's users write numbers with a decimal comma; the tests that
# check numbers stay right under such a locale need one on the machine.
have_comma_locale() { locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; }

if [ ${#missing[@]} -eq 0 ] && have_comma_locale; then
  echo "install-deps: everything is installed"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
    echo "install-deps: need root (or sudo) to install: ${missing[*]} pt_BR.UTF-8 locale" >&2
    exit 1
  fi
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! have_comma_locale; then
  echo "install-deps: making the pt_BR.UTF-8 locale"
  $sudo localedef -i pt_BR -c -f UTF-8 pt_BR.UTF-8
fi
