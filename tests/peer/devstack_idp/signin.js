// Signs in against the dev stack's identity pool with the reference client (amazon-cognito-identity-js),
// so that the pool's SRP side is checked by code nobody here wrote.
// Environment: VANTRA_BASE (https://127.0.0.1:PORT), VANTRA_ADMIN (admin URL), NODE_EXTRA_CA_CERTS (dev stack CA).
'use strict';
const crypto = require('crypto');
const { CognitoUserPool, CognitoUser, AuthenticationDetails } = require('amazon-cognito-identity-js');

const base = process.env.VANTRA_BASE;
const admin = process.env.VANTRA_ADMIN;
// Fixture data of the dev stack (test data only, see devstack/idp/README.md).
const TOTP_SECRET = 'VANTRADEVSTACKTOTPSECRETFIXTURE2';

const { check, failureCount, getJson, memoryStorage } = require('./peer_support');

function base32Decode(text) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = 0; let value = 0; const out = [];
  for (const c of text.replace(/=+$/, '').toUpperCase()) {
    value = (value << 5) | alphabet.indexOf(c);
    bits += 5;
    if (bits >= 8) { out.push((value >>> (bits - 8)) & 0xff); bits -= 8; }
  }
  return Buffer.from(out);
}

function totp(secretBase32, time = Date.now()) {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(time / 1000 / 30)));
  const mac = crypto.createHmac('sha1', base32Decode(secretBase32)).update(counter).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  const binary = (mac.readUInt32BE(offset) & 0x7fffffff) % 1000000;
  return String(binary).padStart(6, '0');
}

// Resolves with { session } or { error } or { challenge }; mfa answers come from the given callback.
function signIn(pool, username, password, answerMfa) {
  const user = new CognitoUser({ Username: username, Pool: pool, Storage: pool.storage });
  return new Promise((resolve) => {
    const callbacks = {
      onSuccess: (session) => resolve({ user, session }),
      onFailure: (error) => resolve({ user, error }),
      newPasswordRequired: () => resolve({ user, challenge: 'NEW_PASSWORD_REQUIRED' }),
      mfaRequired: async (name, params) => {
        if (!answerMfa) return resolve({ user, challenge: name });
        user.sendMFACode(await answerMfa(name, params), callbacks, 'SMS_MFA');
      },
      totpRequired: async (name) => {
        if (!answerMfa) return resolve({ user, challenge: name });
        user.sendMFACode(await answerMfa(name), callbacks, 'SOFTWARE_TOKEN_MFA');
      },
    };
    user.authenticateUser(new AuthenticationDetails({ Username: username, Password: password }), callbacks);
  });
}

function verifyJwt(token, jwks) {
  const [header, payload, signature] = token.split('.');
  const kid = JSON.parse(Buffer.from(header, 'base64url')).kid;
  const jwk = jwks.keys.find((k) => k.kid === kid);
  if (!jwk) return false;
  const key = crypto.createPublicKey({ key: jwk, format: 'jwk' });
  return crypto.verify('RSA-SHA256', Buffer.from(`${header}.${payload}`), key, Buffer.from(signature, 'base64url'));
}

(async () => {
  const info = await getJson(`${base}/clientv1/info`);
  const UserPoolId = info.cognitoUserPoolId || 'eu-central-1_VantraDev';
  const ClientId = info.cognitoUserPoolClientId || '5vantradevclientid0000000';
  const storage = memoryStorage();
  const pool = new CognitoUserPool({ UserPoolId, ClientId, endpoint: `${base}/idp/`, Storage: storage });
  pool.storage = storage;
  const jwks = await getJson(`${base}/idp/${UserPoolId}/.well-known/jwks.json`);

  // 1. SRP sign-in without MFA, tokens and their signatures.
  const demo = await signIn(pool, 'demo@vantra.test', 'Demo#Vantra1');
  check(demo.session && demo.session.isValid(), 'demo@vantra.test signs in by SRP');
  if (demo.session) {
    const id = demo.session.getIdToken();
    check(id.payload.email === 'demo@vantra.test', 'ID token carries the e-mail address');
    check(id.payload.aud === ClientId && id.payload.token_use === 'id', 'ID token audience and use');
    check(verifyJwt(id.getJwtToken(), jwks), 'ID token verifies with the JWKS');
    check(verifyJwt(demo.session.getAccessToken().getJwtToken(), jwks), 'access token verifies with the JWKS');
    const attributes = await new Promise((resolve) =>
      demo.user.getUserAttributes((err, list) => resolve(err ? [] : list)));
    check(attributes.some((a) => a.getName() === 'email' && a.getValue() === 'demo@vantra.test'), 'GetUser attributes');
    const refreshed = await new Promise((resolve) =>
      demo.user.refreshSession(demo.session.getRefreshToken(), (err, s) => resolve(err ? null : s)));
    check(refreshed && refreshed.isValid(), 'REFRESH_TOKEN_AUTH renews the session');
  }

  // 2. A wrong password is refused with the service's error.
  const wrong = await signIn(pool, 'demo@vantra.test', 'Demo#Vantra2');
  check(wrong.error && wrong.error.code === 'NotAuthorizedException'
    && wrong.error.message === 'Incorrect username or password.', 'wrong password is NotAuthorizedException');

  // 3. Authenticator MFA answered with a code computed here from the fixture secret.
  const totpUser = await signIn(pool, 'totp@vantra.test', 'Totp#Vantra1', async () => totp(TOTP_SECRET));
  check(totpUser.session && totpUser.session.isValid(), 'totp@vantra.test signs in with SOFTWARE_TOKEN_MFA');
  if (totpUser.error) console.log(`     ${totpUser.error.code}: ${totpUser.error.message}`);

  // 4. SMS MFA with the code from the outbox.
  if (admin) {
    const smsUser = await signIn(pool, 'sms@vantra.test', 'Sms#Vantra1', async () => {
      const messages = await getJson(`${admin}/_admin/idp/outbox/${encodeURIComponent('+4915112345678')}`);
      return messages[messages.length - 1].code;
    });
    check(smsUser.session && smsUser.session.isValid(), 'sms@vantra.test signs in with SMS_MFA');
  }

  // 5. Global sign-out revokes the refresh token.
  if (demo.session) {
    const out = await new Promise((resolve) => demo.user.globalSignOut({
      onSuccess: () => resolve(true), onFailure: () => resolve(false) }));
    check(out, 'GlobalSignOut succeeds');
    const again = await new Promise((resolve) =>
      demo.user.refreshSession(demo.session.getRefreshToken(), (err) => resolve(err)));
    check(again && again.message === 'Refresh Token has been revoked', 'refresh after GlobalSignOut is revoked');
  }

  // 6. A fresh sign-in hands its refresh token to the caller (a private temp file) for a curl refresh.
  if (process.env.VANTRA_REFRESH_OUT) {
    const fresh = await signIn(pool, 'demo@vantra.test', 'Demo#Vantra1');
    check(fresh.session && fresh.session.isValid(), 'demo@vantra.test signs in again after GlobalSignOut');
    if (fresh.session) {
      require('fs').writeFileSync(process.env.VANTRA_REFRESH_OUT,
        JSON.stringify({ clientId: ClientId, refreshToken: fresh.session.getRefreshToken().getToken() }),
        { mode: 0o600 });
    }
  }

  console.log(failureCount() === 0 ? 'peer sign-in checks passed' : `${failureCount()} peer check(s) failed`);
  process.exit(failureCount() === 0 ? 0 : 1);
})().catch((e) => { console.error(e); process.exit(1); });
