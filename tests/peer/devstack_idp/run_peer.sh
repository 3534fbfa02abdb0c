#!/usr/bin/env bash
# Runs the reference-client checks against a dev stack started on free ports.
# Usage: run_peer.sh <vantra-devstack binary> <work folder in the build tree> [script.js [NAME=VALUE ...]]
# The NAME=VALUE pool settings are passed to the dev stack and, as JSON, to the script.
set -euo pipefail
devstack="$1"
work="$2"
script="${3:-signin.js}"
shift $(( $# > 2 ? 3 : $# ))
settings=("$@")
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

pool_args=()
for s in "${settings[@]}"; do pool_args+=(--pool-setting "$s"); done
"$devstack" --state "$state/data" --port 0 --profile test "${pool_args[@]}" >"$log" 2>&1 &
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

if [[ "$script" != signin.js ]]; then
  # Values as the admin endpoint lists them: true/false and on/off become booleans.
  json="$(node -e "const o = {}; for (const a of process.argv.slice(1)) { const i = a.indexOf('=');
    const v = a.slice(i + 1); o[a.slice(0, i)] = ['true', 'on'].includes(v) ? true
      : ['false', 'off'].includes(v) ? false : v; } console.log(JSON.stringify(o));" "${settings[@]}")"
  VANTRA_BASE="$base" VANTRA_ADMIN="$admin" NODE_EXTRA_CA_CERTS="$ca" NODE_PATH="$work/node_modules" \
    VANTRA_POOL_SETTINGS="$json" node "$here/$script"
  exit 0
fi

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
