#!/usr/bin/env bash
# Installs every Debian package that building, testing and running TOLMAR need.
# Idempotent: packages already present are skipped, so a second run costs one dpkg query.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache git
  # Qt 6: widgets, SQL with the SQLite driver, network, the offscreen and xcb platforms, translations
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-qpa-plugins qt6-translations-l10n
  libgl-dev
  # libraries
  zlib1g-dev libssl-dev libqrencode-dev libzip-dev libxlsxwriter-dev libsqlite3-dev sqlite3
  # the outside database: client library and the embedded engine used by the tests
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-common
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # tools that check our output in the tests
  poppler-utils zbar-tools libxml2-utils openssl tzdata python3 python3-openpyxl zip unzip
  libgsf-bin
  python3-docx
  # fonts for printing
  fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
