'use strict';
// Who is asking: the product (by "aKey", checked against its client key "cKey" and the kill
// lists) and the device. A device proves who it is with the session token of a Parse user of its
// own ("X-Parse-Session-Token"), which "setSDKUser" hands out in exchange for the secret the
// installation made for itself; a device id in a body is a name, never a credential.
/* global Parse */
const crypto = require('crypto');
const v = require('./validate');
const db = require('./db');
const tokens = require('./tokens');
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

// Read straight from the tables: Parse's own query path costs several times the read itself, on
// every call of every device.
const PRODUCT_BY_KEY = db.prepared('vld_product_by_key', 'SELECT * FROM "Product" WHERE "productKey" = $1 LIMIT 1');
const CLIENT_BY_KEY = db.prepared('vld_client_by_key', 'SELECT * FROM "Client" WHERE "clientKey" = $1 LIMIT 1');
// With the device, its product's versions as they are now: the replies that carry them need no
// read of their own.
const DEVICE_BY_ID = db.prepared('vld_device_by_id', `SELECT d.*, p."viewVer" AS "productViewVer", p."screenVer" AS "productScreenVer"
  FROM "Device" d JOIN "Product" p ON p."productKey" = d."productKey" WHERE d."productKey" = $1 AND d."devId" = $2`);
// The same for calls that need none of the device's fields: a whole row costs more to read than the query.
const DEVICE_CHECK = db.prepared('vld_device_check', `SELECT d."credentialUser", p."viewVer" AS "productViewVer", p."screenVer" AS "productScreenVer"
  FROM "Device" d JOIN "Product" p ON p."productKey" = d."productKey" WHERE d."productKey" = $1 AND d."devId" = $2`);

function loadProduct(productKey, { fresh = false } = {}) {
  if (fresh) productCache.delete(productKey);
  return cached(productCache, productKey, async () =>
    db.parseObject('Product', await db.connection().oneOrNone(PRODUCT_BY_KEY([productKey]))));
}

function loadClient(clientKey) {
  return cached(clientCache, clientKey, async () =>
    db.parseObject('Client', await db.connection().oneOrNone(CLIENT_BY_KEY([clientKey]))));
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
 * The device a call's credential names, from the credential alone: {product, productKey, devId,
 * userId}. The device's record must still name that user (see device()); a call that stores at
 * once checks that in the statement that stores, and answers noCredential() when it does not.
 */
async function caller(body, request) {
  const p = await product(body);
  const own = deviceOfUser(request && request.user);
  if (!own || own.productKey !== p.get('productKey')) noCredential();
  const named = v.str(body, 'devId', { max: 64 });
  if (named !== undefined && named !== own.devId) noCredential();
  return { product: p, productKey: own.productKey, devId: own.devId, userId: request.user.id };
}

/**
 * Resolves the calling device from its credential. The body's "aKey" must be the credential's
 * product, and a "devId" in the body, when there is one, the credential's device: naming another
 * device changes and reveals nothing. Answers {product, productKey, devId, device (its record as a
 * Parse object, made when first asked for), record (the same fields for reading only: get(field),
 * id), versions ({viewVer, screenVer} of the product, read with the device)}; with fields false,
 * only product, productKey, devId and versions.
 */
async function device(body, request, { fields = true } = {}) {
  const { product: p, ...own } = await caller(body, request);
  const row = await db.connection().oneOrNone((fields ? DEVICE_BY_ID : DEVICE_CHECK)([own.productKey, own.devId]));
  // Only the user the device record names speaks for it, not any other user that carries its id.
  if (!row || row.credentialUser !== request.user.id) noCredential();
  const versions = { viewVer: row.productViewVer || 0, screenVer: row.productScreenVer || 0 };
  if (!fields) return { product: p, productKey: own.productKey, devId: own.devId, versions };
  let object;
  return {
    product: p,
    productKey: own.productKey,
    devId: own.devId,
    versions,
    record: recordOf(row),
    get device() {
      if (!object) object = db.parseObject('Device', row);
      return object;
    },
  };
}

/** A device's row for reading only, as the row came (no Parse object is made for a call that only reads it): get(field), id. */
function recordOf(row) {
  return { id: row.objectId, get: (k) => (row[k] === null ? undefined : row[k]) };
}

function newDeviceId() {
  return crypto.randomBytes(16).toString('hex');
}

// An installation's secret: at least 32 random bytes in Base64url, made on the device. Only its
// hash is stored; being random and long, a plain SHA-256 cannot be searched back.
const SECRET_RE = /^[A-Za-z0-9_-]{43,128}$/;
const SESSION_DAYS = 30;
const RENEW_DAYS = 15;
const DAY_MS = 86400 * 1000;

function secretHash(secret) {
  return crypto.createHash('sha256').update(secret, 'utf8').digest('hex');
}

const REGISTER = db.prepared('vld_register_device', `SELECT * FROM vld_register_device_v1(
  $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21)`);
const QUOTA_REFUSED = 'VLD01';

/**
 * The device an installation's secret belongs to, made when there is none, with the session token
 * it uses until its next session start: its newest session while that has more than RENEW_DAYS
 * left, else a new one of SESSION_DAYS (expired ones are removed then). The same secret always
 * finds the same record, so a registration repeated after a lost reply adds no device. A device
 * registered before devices had secrets (`claimed`, with no secret of its own yet) takes the first
 * secret presented with its id. Serialised per secret, and per claimed device id, across server
 * processes: two secrets presented at once for one such device must not both take it. A new
 * device brings its own Parse user, without a password: the device reaches it only through the
 * sessions made here. Answers {devId, sessionToken, sessionStarts, product}: product holds the
 * product's fields a session start answers (viewVer, screenVer, customViewDicJson, customViewDic,
 * storeReviewType, storeReviewSurveyId), read as the registration ends.
 */
async function registerDevice(product, secret, claimed, facts) {
  const productKey = product.get('productKey');
  const now = Date.now();
  const day = new Date(now).toISOString().slice(0, 10);
  const f = (k) => (facts[k] === undefined ? null : facts[k]);
  try {
    const row = await db.connection().one(REGISTER([
      productKey, product.get('clientKey') || null, secretHash(secret), claimed || null,
      newDeviceId(), db.newObjectId(), db.newObjectId(),
      f('uuid'), f('userId'), f('locale'), f('timeZone'), f('carrier'), f('deviceModel'), f('bundleId'), f('os'),
      db.newObjectId(), `r:${crypto.randomBytes(24).toString('hex')}`,
      new Date(now + SESSION_DAYS * DAY_MS), new Date(now + RENEW_DAYS * DAY_MS),
      `new-devices:${productKey}:${day}`, config.newDevicesPerProductDay > 0 ? config.newDevicesPerProductDay : 0,
    ]));
    tokens.remember(row.session_token, row.session_expires, { userId: row.user_id, devId: row.dev_id, productKey });
    return {
      devId: row.dev_id,
      sessionToken: row.session_token,
      sessionStarts: row.session_starts,
      product: {
        viewVer: row.view_ver || 0,
        screenVer: row.screen_ver || 0,
        customViewDicJson: row.custom_view_dic_json,
        customViewDic: row.custom_view_dic,
        storeReviewType: row.store_review_type,
        storeReviewSurveyId: row.store_review_survey_id,
      },
    };
  } catch (e) {
    if (e && e.code === QUOTA_REFUSED) v.fail('this product takes no more new devices today');
    throw e;
  }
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
  MASTER, product, caller, device, recordOf, deviceOfUser, noCredential, registerDevice, removeDeviceUser, newDeviceId, forgetCaches, loadProduct,
  KEY_RE, DEV_RE, SECRET_RE,
};
