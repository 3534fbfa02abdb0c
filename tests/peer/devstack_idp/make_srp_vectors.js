// Prints SRP test vectors computed by the independent reference client (amazon-cognito-identity-js)
// for fixed private values, as C++ constants for devstack/idp/srp_test_vectors.h.
// Usage: NODE_PATH=<folder with node_modules> node make_srp_vectors.js
'use strict';
const AuthenticationHelper = require('amazon-cognito-identity-js/lib/AuthenticationHelper').default;
const BigInteger = require('amazon-cognito-identity-js/lib/BigInteger').default;
const { Sha256 } = require('@aws-crypto/sha256-js');

const poolName = 'VantraDev';
const userId = 'demo@vantra.test';
const password = 'Demo#Vantra1';
const saltHex = 'a1b2c3d4e5f60718293a4b5c6d7e8f90';
const aHex = '5c1f0e2d3b4a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0';
const bHex = '2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f70819';
const secretBlock = Buffer.from([...Array(48).keys()]).toString('base64');
const timestamp = 'Tue Jan 5 09:03:07 UTC 2021';

const helper = new AuthenticationHelper(poolName);
const N = helper.N;
const g = helper.g;
const salt = new BigInteger(saltHex, 16);
const a = new BigInteger(aHex, 16);
const b = new BigInteger(bHex, 16);
const modPow = (base, e) => new Promise((res, rej) => base.modPow(e, N, (err, r) => (err ? rej(err) : res(r))));

(async () => {
  const x = new BigInteger(helper.hexHash(helper.padHex(salt) + helper.hash(`${poolName}${userId}:${password}`)), 16);
  const v = await modPow(g, x);
  const A = await modPow(g, a);
  const gb = await modPow(g, b);
  const B = helper.k.multiply(v).add(gb).mod(N);
  helper.smallAValue = a;
  helper.largeAValue = A;
  const key = await new Promise((res, rej) =>
    helper.getPasswordAuthenticationKey(userId, password, B, salt, (err, k) => (err ? rej(err) : res(k))));
  const hmac = new Sha256(key);
  hmac.update(Buffer.concat([Buffer.from(poolName, 'utf8'), Buffer.from(userId, 'utf8'),
    Buffer.from(secretBlock, 'base64'), Buffer.from(timestamp, 'utf8')]));
  const signature = Buffer.from(hmac.digestSync()).toString('base64');
  const out = {
    poolName, userId, password, salt: saltHex, a: aHex, b: bHex, secretBlock, timestamp,
    k: helper.k.toString(16), x: x.toString(16), verifier: v.toString(16), A: A.toString(16), B: B.toString(16),
    u: helper.UValue.toString(16), key: Buffer.from(key).toString('hex'), signature,
  };
  for (const [name, value] of Object.entries(out)) {
    const lines = String(value).match(/.{1,96}/g) || [''];
    console.log(`inline constexpr const char *${name} =\n    "${lines.join('"\n    "')}";`);
  }
})();
