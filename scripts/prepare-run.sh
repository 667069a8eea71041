#!/usr/bin/env bash
# Lays down what a first start needs next to the built program, without touching what a user already set.
set -euo pipefail
bin="$1"
if [ ! -f "$bin/tolmar.ini" ]; then
  printf 'pocketmode=true\r\n' > "$bin/tolmar.ini"
  echo "prepare-run: created $bin/tolmar.ini (pocket mode: data folder $bin/tolmardata)"
fi
# The installation's settings. The first administrator's password is chosen here, once, at random:
# the program has no built-in password.
if [ ! -f "$bin/installation.ini" ]; then
  password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12)
  umask 077
  printf 'InitialAdminPassword=%s\r\n' "$password" > "$bin/installation.ini"
  echo "prepare-run: created $bin/installation.ini; the first login is user \"admin\" with password \"$password\""
  echo "prepare-run: (change it after the first login; the file keeps the initial value only)"
fi
