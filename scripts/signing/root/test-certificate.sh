#!/bin/sh
# Makes a throwaway self-signed code-signing certificate for the signing
# checks, with a random password:
#   test-certificate.sh DIR
# writes into the folder DIR: cert.pem, the certificate, against which
# osslsigncode verifies (-CAfile); password, the password, readable by its
# owner alone; cert.pfx, the certificate and its key as PKCS#12 under that
# password, as scripts/signing/root/sign-windows.sh takes them. RSA, for code signing only,
# valid for two days.
set -eu
PROG=test-certificate
# shellcheck source=../../lib/messages.sh
. "$(dirname "$0")/../../lib/messages.sh"

{ [ $# -eq 1 ] && [ -d "$1" ]; } || fail "usage: test-certificate.sh DIR (an existing folder)"
dir=$1
openssl req -x509 -newkey rsa:2048 -noenc -days 2 -subj "/CN=Pellix signing check" \
    -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null || fail "openssl made no certificate"
(umask 077 && openssl rand -hex 16 >"$dir/password") || fail "openssl made no password"
openssl pkcs12 -export -inkey "$dir/key.pem" -in "$dir/cert.pem" -out "$dir/cert.pfx" \
    -passout "file:$dir/password" || fail "openssl made no PKCS#12 file"
