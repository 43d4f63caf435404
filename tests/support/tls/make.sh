#!/usr/bin/env bash
# Makes the test certificates: an authority that only the tests trust, a server
# certificate it signs for localhost, 127.0.0.21 and 127.0.0.22, and a self-signed
# stranger for the same names. They are committed, valid for a hundred years.
set -euo pipefail
cd "$(dirname "$0")"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 36500 \
    -subj "/CN=Quillora Test Authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost"
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
    -days 36500 -extfile server.ext
openssl req -x509 -newkey rsa:2048 -nodes -keyout stranger.key -out stranger.pem -days 36500 \
    -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.21,IP:127.0.0.22"
rm -f server.csr ca.srl

# Certificates that a client checking names as browsers do must refuse, signed by the
# same authority: one that names its host only in the subject's common name, and one
# whose names are a partial wildcard (refused) and a whole-label one (accepted).
openssl req -newkey rsa:2048 -nodes -keyout cn-only.key -out cn-only.csr -subj "/CN=cn-only.test"
openssl x509 -req -in cn-only.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out cn-only.pem \
    -days 36500
openssl req -newkey rsa:2048 -nodes -keyout wildcards.key -out wildcards.csr \
    -subj "/CN=Quillora wildcard test"
openssl x509 -req -in wildcards.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out wildcards.pem -days 36500 \
    -extfile <(printf 'subjectAltName = DNS:mul*.partial.test, DNS:*.whole.test\n')
rm -f cn-only.csr wildcards.csr ca.srl
