#!/usr/bin/env bash
# Lays down what a first start needs next to the built program, without touching what a user already set.
set -euo pipefail
bin="$1"
if [ ! -f "$bin/tolmar.ini" ]; then
  printf 'pocketmode=true\r\n' > "$bin/tolmar.ini"
  echo "prepare-run: created $bin/tolmar.ini (pocket mode: data folder $bin/tolmardata)"
fi
