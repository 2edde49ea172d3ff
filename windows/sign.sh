#!/usr/bin/env bash
# windows/sign.sh FILE...: signs each Windows program in place with
# osslsigncode, when the environment names a certificate and its key:
#   OSMIRA_SIGN_CERT       a PEM certificate (with its chain, if any)
#   OSMIRA_SIGN_KEY        its PEM private key, unencrypted
#   OSMIRA_SIGN_TIMESTAMP  a timestamp server's address (optional), so that
#                          the signature outlives the certificate
# With neither set it does nothing: the build is unsigned (scripts/windows.sh
# says so). The key is only ever read by osslsigncode: never copied, never
# printed.
set -euo pipefail

cert=${OSMIRA_SIGN_CERT:-} key=${OSMIRA_SIGN_KEY:-} timestamp=${OSMIRA_SIGN_TIMESTAMP:-}
[ -z "$cert" ] && [ -z "$key" ] && exit 0
if [ -z "$cert" ] || [ -z "$key" ]; then
    echo "sign.sh: OSMIRA_SIGN_CERT and OSMIRA_SIGN_KEY go together: set both, or neither" >&2
    exit 1
fi
for setting in OSMIRA_SIGN_CERT OSMIRA_SIGN_KEY; do
    [ -r "${!setting}" ] || { echo "sign.sh: $setting names no readable file" >&2; exit 1; }
done

options=(-certs "$cert" -key "$key" -h sha256 -n "Osmira RIV-K VNTX")
[ -n "$timestamp" ] && options+=(-ts "$timestamp")
for file in "$@"; do
    rm -f "$file.signed"
    if ! osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" >"$file.signlog" 2>&1; then
        echo "sign.sh: cannot sign $file:" >&2
        cat "$file.signlog" >&2
        rm -f "$file.signed" "$file.signlog"
        exit 1
    fi
    rm -f "$file.signlog"
    mv "$file.signed" "$file"
done
