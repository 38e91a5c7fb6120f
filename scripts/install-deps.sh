#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent and non-interactive; safe to run again on a machine that has them.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build pkg-config git
  # windows, data access
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-odbc libgl-dev
  # Qt's own texts (context menus, file dialog) in Spanish; the desktop's file
  # types, for the file utility's icons and default programs
  qt6-translations-l10n shared-mime-info
  # HTTP/FTP, secrets, archives, databases
  libcurl4-openssl-dev libsodium-dev libarchive-dev libdeflate-dev zlib1g-dev libzstd-dev libxxhash-dev zstd unzip libsqlite3-dev sqlite3
  unixodbc unixodbc-dev tdsodbc libsqliteodbc
  # tests, benchmarks and fuzzing
  clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nlohmann-json3-dev
  python3 python3-pyftpdlib
  # tests as an ordinary account that make files of other accounts (its
  # subordinate ids in a user namespace)
  uidmap
  # screenshots of windows under a virtual display
  xvfb xauth x11-apps fonts-dejavu-core
  # metric-compatible faces for the fonts the windows are designed in
  fonts-liberation fonts-liberation2 fonts-crosextra-carlito fonts-wine fontconfig
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
