'use strict';
// Who is asking: the product (by "aKey", checked against its client key "cKey" and the kill
// lists) and the device. A device proves who it is with the session token of a Parse user of its
// own ("X-Parse-Session-Token"), which "setSDKUser" hands out in exchange for the secret the
// installation made for itself; a device id in a body is a name, never a credential.
/* global Parse */
const crypto = require('crypto');
const v = require('./validate');
const db = require('./db');
const config = require('../../config');

const MASTER = { useMasterKey: true };
const CACHE_MS = 3000;
const KEY_RE = /^[A-Za-z0-9._-]{1,128}$/;
const DEV_RE = /^[A-Za-z0-9_-]{8,64}$/;

const productCache = new Map(); // productKey -> {at, product}
const clientCache = new Map(); // clientKey -> {at, client}

function forgetCaches() {
  productCache.clear();
  clientCache.clear();
}

async function cached(cache, key, load) {
  const hit = cache.get(key);
  if (hit && Date.now() - hit.at < CACHE_MS) return hit.value;
  const value = await load();
  cache.set(key, { at: Date.now(), value });
  return value;
}

function loadProduct(productKey, { fresh = false } = {}) {
  if (fresh) productCache.delete(productKey);
  return cached(productCache, productKey, () =>
    new Parse.Query('Product').equalTo('productKey', productKey).first(MASTER));
}

function loadClient(clientKey) {
  return cached(clientCache, clientKey, () =>
    new Parse.Query('Client').equalTo('clientKey', clientKey).first(MASTER));
}

/**
 * Resolves and checks the product of a request. The client key is optional for the calls whose
 * body has none ("setDefaultSurveyView", "setCustomViewName", "removeAllDB"); when present it
 * must be the product's own. Kill replies are the plain texts "clientKilled"/"productKilled".
 */
async function product(body, { requireClientKey = false } = {}) {
  const aKey = v.str(body, 'aKey', { required: true, max: 128, pattern: KEY_RE });
  const cKey = v.str(body, 'cKey', { required: requireClientKey, max: 128, pattern: KEY_RE });
  v.str(body, 'os', { max: 32 });
  const p = await loadProduct(aKey);
  if (!p) v.fail('unknown product key');
  const client = await loadClient(p.get('clientKey'));
  if (cKey !== undefined && cKey !== p.get('clientKey')) v.fail('client key does not match the product');
  if (client && client.get('killed')) v.fail('clientKilled');
  if (p.get('killed')) v.fail('productKilled');
  return p;
}

// Parse's own code for a missing or invalid session: the SDK takes it as "register again and
// send once more", never as a refusal of what it sent.
function noCredential() {
  throw new Parse.Error(Parse.Error.INVALID_SESSION_TOKEN, 'this call needs the device\'s credential: start a session with "setSDKUser"');
}

/** The device a signed-in user speaks for, or undefined for a person's account (a forum administrator). */
function deviceOfUser(user) {
  return user && user.get('devId') ? { devId: user.get('devId'), productKey: user.get('productKey') } : undefined;
}

/**
 * Resolves the calling device from its credential. The body's "aKey" must be the credential's
 * product, and a "devId" in the body, when there is one, the credential's device: naming another
 * device changes and reveals nothing.
 */
async function device(body, request) {
  const p = await product(body);
  const own = deviceOfUser(request && request.user);
  if (!own || own.productKey !== p.get('productKey')) noCredential();
  const named = v.str(body, 'devId', { max: 64 });
  if (named !== undefined && named !== own.devId) noCredential();
  const d = await new Parse.Query('Device')
    .equalTo('productKey', own.productKey)
    .equalTo('devId', own.devId)
    .first(MASTER);
  // Only the user the device record names speaks for it, not any other user that carries its id.
  if (!d || d.get('credentialUser') !== request.user.id) noCredential();
  return { product: p, device: d, productKey: own.productKey, devId: own.devId };
}

function newDeviceId() {
  return crypto.randomBytes(16).toString('hex');
}

// An installation's secret: at least 32 random bytes in Base64url, made on the device. Only its
// hash is stored; being random and long, a plain SHA-256 cannot be searched back.
const SECRET_RE = /^[A-Za-z0-9_-]{43,128}$/;
const SESSION_DAYS = 30;
const RENEW_DAYS = 15;

function secretHash(secret) {
  return crypto.createHash('sha256').update(secret, 'utf8').digest('hex');
}

/** A fresh session of the device's user, valid for SESSION_DAYS. */
async function newSession(userId) {
  const session = new Parse.Object('_Session');
  session.set({
    sessionToken: `r:${crypto.randomBytes(24).toString('hex')}`,
    user: Parse.User.createWithoutData(userId),
    createdWith: { action: 'login', authProvider: 'device' },
    restricted: false,
    expiresAt: new Date(Date.now() + SESSION_DAYS * 86400 * 1000),
  });
  await session.save(null, MASTER);
  return session.get('sessionToken');
}

/**
 * The session token a device uses until its next session start: its newest session while that
 * has more than RENEW_DAYS left, else a new one (expired ones are removed then).
 */
async function sessionFor(userId) {
  const user = Parse.User.createWithoutData(userId);
  const newest = await new Parse.Query('_Session').equalTo('user', user)
    .greaterThan('expiresAt', new Date(Date.now() + RENEW_DAYS * 86400 * 1000))
    .descending('expiresAt').first(MASTER);
  if (newest) return newest.get('sessionToken');
  const expired = await new Parse.Query('_Session').equalTo('user', user).lessThan('expiresAt', new Date()).limit(100).find(MASTER);
  if (expired.length) await Parse.Object.destroyAll(expired, MASTER);
  return newSession(userId);
}

/**
 * The Parse user of a device, made with the device: its password is random and kept nowhere, so
 * nobody signs in as a device; the device reaches it only through sessions "setSDKUser" makes.
 */
async function newDeviceUser(productKey, devId) {
  const user = new Parse.User();
  user.set({
    username: `device:${productKey}:${devId}`, password: crypto.randomBytes(32).toString('hex'), devId, productKey,
  });
  await user.save(null, MASTER);
  return user.id;
}

/** Devices a product may register in one day (UTC), counted in the database for every process. */
async function countNewDevice(t, productKey) {
  if (!(config.newDevicesPerProductDay > 0)) return;
  const day = new Date().toISOString().slice(0, 10);
  const row = await t.one(
    `INSERT INTO vld_quota (key, files) VALUES ($1, 1)
     ON CONFLICT (key) DO UPDATE SET files = vld_quota.files + 1 RETURNING files`, [`new-devices:${productKey}:${day}`]);
  if (Number(row.files) > config.newDevicesPerProductDay) v.fail('this product takes no more new devices today');
}

/**
 * The device an installation's secret belongs to, made when there is none: the same secret always
 * finds the same record, so a registration repeated after a lost reply adds no device. A device
 * registered before devices had secrets (`claimed`, with no secret of its own yet) takes the first
 * secret presented with its id. Serialised per secret, and per claimed device id, across server
 * processes: two secrets presented at once for one such device must not both take it.
 */
async function registerDevice(product, secret, claimed, fields) {
  const productKey = product.get('productKey');
  const hash = secretHash(secret);
  const locks = [`device-secret:${productKey}:${hash}`];
  if (claimed) locks.push(`device-claim:${productKey}:${claimed}`);
  return db.locked(locks, async (t) => {
    let device = await new Parse.Query('Device').equalTo('productKey', productKey).equalTo('secretHash', hash).first(MASTER);
    if (!device && claimed) {
      const legacy = await new Parse.Query('Device').equalTo('productKey', productKey).equalTo('devId', claimed).first(MASTER);
      if (legacy && !legacy.get('secretHash')) device = legacy;
    }
    if (!device) {
      await countNewDevice(t, productKey);
      device = new Parse.Object('Device');
      device.set({
        devId: newDeviceId(), productKey, clientKey: product.get('clientKey'),
        shownIntercepts: [], completedPacks: [], sessionStarts: 0, dirtyLogReports: 0,
      });
    }
    device.set(fields);
    device.set('secretHash', hash);
    if (!device.get('credentialUser')) device.set('credentialUser', await newDeviceUser(productKey, device.get('devId')));
    device.increment('sessionStarts');
    await device.save(null, MASTER);
    return { device, sessionToken: await sessionFor(device.get('credentialUser')) };
  });
}

/** Ends every session of a device's user and removes the user (the device is being erased). */
async function removeDeviceUser(userId) {
  if (!userId) return;
  const user = Parse.User.createWithoutData(userId);
  const sessions = await new Parse.Query('_Session').equalTo('user', user).limit(1000).find(MASTER);
  if (sessions.length) await Parse.Object.destroyAll(sessions, MASTER);
  await user.destroy(MASTER).catch(() => {});
}

module.exports = {
  MASTER, product, device, deviceOfUser, registerDevice, removeDeviceUser, newDeviceId, forgetCaches, loadProduct,
  KEY_RE, DEV_RE, SECRET_RE,
};
