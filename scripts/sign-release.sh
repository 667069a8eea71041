#!/usr/bin/env bash
# Prepares a release of the updater's packages for the update server.
#
#   sign-release.sh new-key <private.pem> <public.pem>
#       makes an Ed25519 key pair: the private key stays with whoever publishes releases, the public
#       key ships next to the program (installation.ini: PackageVerificationKey=<its file name>).
#   sign-release.sh sign <private.pem> <appid> <version> <package.zip> <out-folder>
#       writes <appid>.pkg (the package), <appid>.pkg.manifest (appid, version and the package's
#       SHA-256) and <appid>.pkg.manifest.sig (the manifest's raw Ed25519 signature) into the folder,
#       then checks the signature. <version> is the exact text the server's pelvane.php answers.
set -euo pipefail

usage() {
  sed -n '4,10p' "$0" >&2
  exit 2
}

case "${1:-}" in
new-key)
  [ $# -eq 3 ] || usage
  umask 077
  openssl genpkey -algorithm ed25519 -out "$2"
  openssl pkey -in "$2" -pubout -out "$3"
  chmod 644 "$3"
  echo "sign-release: private key $2, public key $3"
  ;;
sign)
  [ $# -eq 6 ] || usage
  key="$2" appid="$3" version="$4" package="$5" out="$6"
  case "$appid$version" in
    *[[:space:]/\\=]*) echo "sign-release: the appid and the version hold no blanks, \"/\", \"\\\" or \"=\"" >&2; exit 2 ;;
  esac
  mkdir -p "$out"
  cp -- "$package" "$out/$appid.pkg"
  sha="$(openssl dgst -sha256 -r "$out/$appid.pkg" | cut -d' ' -f1)"
  printf 'appid=%s\nversion=%s\nsha256=%s\n' "$appid" "$version" "$sha" > "$out/$appid.pkg.manifest"
  openssl pkeyutl -sign -rawin -inkey "$key" -in "$out/$appid.pkg.manifest" -out "$out/$appid.pkg.manifest.sig"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  openssl pkey -in "$key" -pubout -out "$work/public.pem"
  openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin -in "$out/$appid.pkg.manifest" \
    -sigfile "$out/$appid.pkg.manifest.sig" > /dev/null
  echo "sign-release: $out/$appid.pkg, .manifest and .manifest.sig for version $version"
  ;;
*)
  usage
  ;;
esac
