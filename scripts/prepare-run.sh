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
  chmod 600 "$bin/installation.ini"  # it may have existed before, readable by others
  echo "prepare-run: added InitialAdminPassword to $bin/installation.ini (user \"admin\" of a new data folder)"
fi
# The SAF-T header and the printed legal mark name the software's producer and its certificate. A
# development run gets placeholder values (certificate number 0): files made with them are for trying
# the program only, never for the tax authority.
for setting in "ProducerTaxNumber=123456789" "CertificateNumber=0"; do
  name="${setting%%=*}"
  if ! grep -qi "^[[:space:]]*$name[[:space:]]*=" "$bin/installation.ini" 2>/dev/null; then
    umask 077
    printf '%s\r\n' "$setting" >> "$bin/installation.ini"
    chmod 600 "$bin/installation.ini"
    echo "prepare-run: added the development value $setting to $bin/installation.ini (not valid for the tax authority)"
  fi
done
# Documents are signed with the key that SigningKeyFile names. A development run without one gets a
# throw-away RSA key and self-signed certificate next to the program, under a random password that
# only installation.ini holds (never printed). Such a key is for trying the program only: the tax
# authority accepts only the key registered for the software's certificate.
if ! grep -qi '^[[:space:]]*SigningKeyFile[[:space:]]*=' "$bin/installation.ini" 2>/dev/null; then
  umask 077
  keyfile="signing-dev.pem"
  password="$(openssl rand -hex 24)"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  printf '%s' "$password" > "$work/pass"
  if ! openssl req -x509 -newkey rsa:1024 -sha256 -days 3650 -subj "/CN=TOLMAR development signer" \
      -keyout "$work/key.pem" -out "$work/cert.pem" -passout "file:$work/pass" > "$work/log" 2>&1; then
    cat "$work/log" >&2
    echo "prepare-run: could not create a development signing key" >&2
    exit 1
  fi
  cat "$work/cert.pem" "$work/key.pem" > "$bin/$keyfile"
  chmod 600 "$bin/$keyfile"
  printf 'SigningKeyFile=%s\r\nSigningKeyPassword=%s\r\n' "$keyfile" "$password" >> "$bin/installation.ini"
  chmod 600 "$bin/installation.ini"
  echo "prepare-run: created a development signing key $bin/$keyfile and added it to $bin/installation.ini"
fi
