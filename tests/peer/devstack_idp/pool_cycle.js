// The sign-in cycle of the reference client (amazon-cognito-identity-js) against one pool configuration of
// the dev stack: sign in with and without MFA, renew, change the password, sign out (revoking when the
// tokens allow it), global sign-out, and with device tracking the device confirmation and device sign-in.
// Environment: VANTRA_BASE, VANTRA_ADMIN, NODE_EXTRA_CA_CERTS as for signin.js; VANTRA_POOL_SETTINGS: the
// JSON object of the pool settings the dev stack was started with.
'use strict';
const { CognitoUserPool, CognitoUser, AuthenticationDetails } = require('amazon-cognito-identity-js');

const base = process.env.VANTRA_BASE;
const admin = process.env.VANTRA_ADMIN;
const expected = JSON.parse(process.env.VANTRA_POOL_SETTINGS || '{}');

const { check, failureCount, getJson, memoryStorage } = require('./peer_support');

async function smsCode() {
  const messages = await getJson(`${admin}/_admin/idp/outbox/${encodeURIComponent('+4915112345678')}`);
  return messages[messages.length - 1].code;
}

// Resolves with { user, session, confirmationNecessary, mfaAsked } or { user, error }.
function signIn(pool, username, password) {
  const user = new CognitoUser({ Username: username, Pool: pool, Storage: pool.storage });
  const result = { user, mfaAsked: false };
  return new Promise((resolve) => {
    const callbacks = {
      onSuccess: (session, confirmationNecessary) => resolve({ ...result, session, confirmationNecessary }),
      onFailure: (error) => resolve({ ...result, error }),
      newPasswordRequired: () => resolve({ ...result, error: { code: 'NEW_PASSWORD_REQUIRED' } }),
      mfaRequired: async () => {
        result.mfaAsked = true;
        user.sendMFACode(await smsCode(), callbacks, 'SMS_MFA');
      },
    };
    user.authenticateUser(new AuthenticationDetails({ Username: username, Password: password }), callbacks);
  });
}

const promised = (fn) => new Promise((resolve) => fn(resolve));
const refresh = (user, session) =>
  promised((done) => user.refreshSession(session.getRefreshToken(), (err, s) => done(err ? { err } : { s })));

(async () => {
  const settings = await getJson(`${admin}/_admin/idp/settings`);
  for (const [name, value] of Object.entries(expected))
    check(JSON.stringify(settings[name]) === JSON.stringify(value), `pool runs with ${name}=${JSON.stringify(value)}`);
  const info = await getJson(`${base}/clientv1/info`);
  const storage = memoryStorage();
  const pool = new CognitoUserPool({
    UserPoolId: info.cognitoUserPoolId, ClientId: info.cognitoUserPoolClientId, endpoint: `${base}/idp/`,
    Storage: storage,
  });
  pool.storage = storage;
  const devices = settings.deviceTracking !== 'off';
  // A user object as after a restart of an app that kept the refresh token: sign-out forgot the last user,
  // the client's storage still holds the device key under the internal name.
  let internal;
  const reviveUser = () => {
    storage.setItem(`CognitoIdentityServiceProvider.${info.cognitoUserPoolClientId}.LastAuthUser`, internal);
    return new CognitoUser({ Username: internal, Pool: pool, Storage: storage });
  };

  // Sign-in without MFA; the internal name is what the pool says it is.
  const demo = await signIn(pool, 'demo@vantra.test', 'Demo#Vantra1');
  check(demo.session && demo.session.isValid(), 'demo@vantra.test signs in');
  if (!demo.session) {
    console.log(`     ${demo.error && demo.error.code}: ${demo.error && demo.error.message}`);
    process.exit(1);
  }
  const id = demo.session.getIdToken().payload;
  internal = id['cognito:username'];
  check(internal === (settings.usernames === 'opaque' ? id.sub : 'demo@vantra.test'),
    `cognito:username is the ${settings.usernames} name`);
  check(demo.user.getUsername() === internal, 'the client signed the claim for USER_ID_FOR_SRP');
  check(('origin_jti' in id) === settings.tokenRevocation, 'origin_jti only with token revocation');
  if (devices) {
    check(demo.user.deviceKey && demo.user.deviceKey.startsWith(`${info.cognitoUserPoolId.split('_')[0]}_`),
      'NewDeviceMetadata confirmed by the client');
    check(demo.confirmationNecessary === (settings.deviceTracking === 'optIn' ? true : undefined),
      'UserConfirmationNecessary as the setting says');
  }

  // Renewal (with the device key the client keeps).
  const renewed = await refresh(demo.user, demo.session);
  check(renewed.s && renewed.s.isValid(), 'REFRESH_TOKEN_AUTH renews the session');
  if (renewed.err) console.log(`     ${renewed.err.code}: ${renewed.err.message}`);

  // Password change and sign-in with the new password, then back.
  const changed = await promised((done) => demo.user.changePassword('Demo#Vantra1', 'Demo#Vantra7', (err) => done(err)));
  check(!changed, 'ChangePassword');
  const withNew = await signIn(pool, 'demo@vantra.test', 'Demo#Vantra7');
  check(withNew.session && withNew.session.isValid(), 'signs in with the new password');
  const back = await promised((done) => withNew.user.changePassword('Demo#Vantra7', 'Demo#Vantra1', (err) => done(err)));
  check(!back, 'ChangePassword back');

  // Sign-out: revokes the refresh token only where the tokens carry origin_jti.
  const refreshToken = withNew.session.getRefreshToken();
  const out = await promised((done) => withNew.user.signOut((err) => done(err)));
  check(!out, `signOut${settings.tokenRevocation ? ' with RevokeToken' : ' without RevokeToken'}`);
  const probe = reviveUser();
  const afterOut = await promised((done) => probe.refreshSession(refreshToken, (err, s) => done(err ? { err } : { s })));
  if (settings.tokenRevocation)
    check(afterOut.err && afterOut.err.message === 'Refresh Token has been revoked', 'refresh after signOut is revoked');
  else
    check(afterOut.s && afterOut.s.isValid(), 'without revocation the refresh token still renews');

  // SMS MFA; with a remembered device the device proves itself instead of the code.
  const sms = await signIn(pool, 'sms@vantra.test', 'Sms#Vantra1');
  check(sms.session && sms.session.isValid() && sms.mfaAsked, 'sms@vantra.test signs in with SMS_MFA');
  if (devices && sms.session) {
    if (settings.deviceTracking === 'optIn') {
      const remembered = await promised((done) => sms.user.setDeviceStatusRemembered({
        onSuccess: () => done(true), onFailure: () => done(false) }));
      check(remembered, 'UpdateDeviceStatus remembered');
    }
    const listed = await promised((done) => sms.user.listDevices(10, null, {
      onSuccess: (r) => done(r.Devices || []), onFailure: () => done([]) }));
    check(listed.some((d) => d.DeviceKey === sms.user.deviceKey), 'ListDevices lists the confirmed device');
    const again = await signIn(pool, 'sms@vantra.test', 'Sms#Vantra1');
    check(again.session && again.session.isValid(), 'the remembered device signs in by DEVICE_SRP_AUTH');
    check(!again.mfaAsked, 'a remembered device skips MFA');
    if (again.error) console.log(`     ${again.error.code}: ${again.error.message}`);
    const deviceRenewed = again.session && await refresh(again.user, again.session);
    check(deviceRenewed && deviceRenewed.s, 'the device-bound refresh token renews with DEVICE_KEY');
  }

  // Global sign-out ends every session of the user.
  const last = await signIn(pool, 'demo@vantra.test', 'Demo#Vantra1');
  check(last.session && last.session.isValid(), 'demo@vantra.test signs in again');
  const globalOut = await promised((done) => last.user.globalSignOut({
    onSuccess: () => done(true), onFailure: () => done(false) }));
  check(globalOut, 'GlobalSignOut');
  const probe2 = reviveUser();
  const afterGlobal = await promised((done) =>
    probe2.refreshSession(last.session.getRefreshToken(), (err) => done(err)));
  check(afterGlobal && afterGlobal.message === 'Refresh Token has been revoked', 'refresh after GlobalSignOut is revoked');

  console.log(failureCount() === 0 ? 'peer pool cycle passed' : `${failureCount()} peer check(s) failed`);
  process.exit(failureCount() === 0 ? 0 : 1);
})().catch((e) => { console.error(e); process.exit(1); });
