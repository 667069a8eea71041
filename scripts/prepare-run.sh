#!/usr/bin/env bash
# Lays down what a first start needs next to the built program, without touching what a user already set.
set -euo pipefail
bin="$1"
if [ ! -f "$bin/tolmar.ini" ]; then
  printf 'pocketmode=true\r\n' > "$bin/tolmar.ini"
  echo "prepare-run: created $bin/tolmar.ini (pocket mode: data folder $bin/tolmardata)"
fi
# A new control database needs its first administrator's password; a development run gets a random
# one, which the user reads from the file (it is never printed or logged).
if ! grep -qi '^[[:space:]]*InitialAdminPassword[[:space:]]*=' "$bin/installation.ini" 2>/dev/null; then
  umask 077
  printf 'InitialAdminPassword=%s\r\n' "$(openssl rand -hex 6)" >> "$bin/installation.ini"
  echo "prepare-run: added InitialAdminPassword to $bin/installation.ini (user \"admin\" of a new data folder)"
fi
