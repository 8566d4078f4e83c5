'use strict';
// Who is asking: the product (by "aKey", checked against its client key "cKey" and the kill
// lists) and the device (by "devId" within that product). A device is only ever resolved
// inside its own product, so one device cannot reach another's records.
/* global Parse */
const crypto = require('crypto');
const v = require('./validate');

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

/** Resolves the calling device: "aKey" + "devId" (+ "cKey" when sent). */
async function device(body) {
  const p = await product(body);
  const devId = v.str(body, 'devId', { required: true, max: 64, pattern: DEV_RE });
  const d = await new Parse.Query('Device')
    .equalTo('productKey', p.get('productKey'))
    .equalTo('devId', devId)
    .first(MASTER);
  if (!d) v.fail('unknown device: start a session with "setSDKUser" first');
  return { product: p, device: d, productKey: p.get('productKey'), devId };
}

function newDeviceId() {
  return crypto.randomBytes(16).toString('hex');
}

module.exports = { MASTER, product, device, newDeviceId, forgetCaches, loadProduct, KEY_RE, DEV_RE };
