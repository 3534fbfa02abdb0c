#!/usr/bin/env bash
# Runs the reference-client checks against a dev stack started on free ports.
# Usage: run_peer.sh <vantra-devstack binary> <work folder in the build tree>
set -euo pipefail
devstack="$1"
work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$work"

# The reference client, pinned with its dependencies by package-lock.json; installed once per build folder.
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [[ ! -d "$work/node_modules" ]]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error >npm-install.log 2>&1) || {
    cat "$work/npm-install.log" >&2
    echo "npm ci of the reference client failed" >&2
    exit 1
  }
fi

state="$(mktemp -d)"
log="$state/devstack.log"
pid=""
cleanup() {
  if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$state"
}
trap cleanup EXIT

"$devstack" --state "$state/data" --port 0 --profile test >"$log" 2>&1 &
pid=$!
ready=""
for _ in $(seq 1 300); do
  ready="$(grep -m1 '^vantra-devstack ready:' "$log" || true)"
  [[ -n "$ready" ]] && break
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [[ -z "$ready" ]]; then
  echo "vantra-devstack did not become ready:" >&2
  cat "$log" >&2
  exit 1
fi
base="$(sed -n 's/.* base=\([^ ]*\).*/\1/p' <<<"$ready")"
ca="$(sed -n 's/.* ca=\([^ ]*\).*/\1/p' <<<"$ready")"
admin="$(sed -n 's/.* admin=\([^ ]*\).*/\1/p' <<<"$ready")"
admin="${admin%/}"
admin="${admin%/_admin}"

VANTRA_BASE="$base" VANTRA_ADMIN="$admin" NODE_EXTRA_CA_CERTS="$ca" NODE_PATH="$work/node_modules" \
  VANTRA_REFRESH_OUT="$state/refresh.json" node "$here/signin.js"

# REFRESH_TOKEN_AUTH by hand with curl, as the README shows it.
body="$(node -e "const r = require('$state/refresh.json');
  console.log(JSON.stringify({ AuthFlow: 'REFRESH_TOKEN_AUTH', ClientId: r.clientId,
    AuthParameters: { REFRESH_TOKEN: r.refreshToken } }))")"
answer="$(curl -sS --cacert "$ca" -X POST "$base/idp/" \
  -H 'Content-Type: application/x-amz-json-1.1' \
  -H 'X-Amz-Target: AWSCognitoIdentityProviderService.InitiateAuth' \
  --data-binary @- <<<"$body")"
if node -e "const a = JSON.parse(process.argv[1]).AuthenticationResult;
  process.exit(a && a.AccessToken && a.IdToken && !a.RefreshToken ? 0 : 1)" "$answer"; then
  echo "ok   curl REFRESH_TOKEN_AUTH returns new tokens"
else
  echo "FAIL curl REFRESH_TOKEN_AUTH: $(head -c 300 <<<"$answer")"
  exit 1
fi
