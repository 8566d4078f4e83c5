'use strict';
// Usage records: session start, session logs, events, user ids and attributes, screen names,
// screenshots and erasure.
/* global Parse */
const v = require('../lib/validate');
const id = require('../lib/identity');
const views = require('../lib/views');
const sessions = require('../lib/sessions');
const media = require('../lib/media');
const db = require('../lib/db');
const { define } = require('../lib/define');
const forum = require('./forum');
const config = require('../../config');

const { MASTER } = id;
const MAX_ATTRIBUTES_PER_CALL = 50;
const MAX_ATTRIBUTES_PER_DEVICE = 500;
const MAX_CUSTOM_CLASSES = 1000;
const MAX_CUSTOM_TITLES = 100;
const MAX_DEFAULT_VIEWS = 100;

/** The dictionaries a device keeps, at versions read afresh ({viewVer, screenVer}). */
async function stateAt(productKey, versions) {
  const [dict, shots] = await Promise.all([views.dictAt(productKey, versions.viewVer), views.shotsAt(productKey, versions.screenVer)]);
  return { viewVer: versions.viewVer, viewDic: dict.viewDic, screenVer: versions.screenVer, screenArr: shots.screenArr };
}

// Read afresh: another server process may have numbered a view or kept a screenshot a moment ago.
async function viewState(productKey) {
  const product = await id.loadProduct(productKey, { fresh: true });
  return stateAt(productKey, { viewVer: product.get('viewVer') || 0, screenVer: product.get('screenVer') || 0 });
}

const titlesRead = new Map(); // productKey -> {text, dic}: the last custom titles read, parsed

/** A product's custom titles from its fields ({customViewDicJson, customViewDic}), parsed once per text. */
function customTitles(productKey, fields) {
  const text = fields.customViewDicJson;
  if (typeof text !== 'string') return v.storedObject({ get: (k) => fields[k] }, 'customViewDicJson', 'customViewDic');
  const hit = titlesRead.get(productKey);
  if (hit && hit.text === text) return hit.dic;
  const dic = v.storedObject({ get: (k) => fields[k] }, 'customViewDicJson', 'customViewDic');
  titlesRead.set(productKey, { text, dic });
  return dic;
}

define('setSDKUser', async (b) => {
  const product = await id.product(b, { requireClientKey: true });
  const productKey = product.get('productKey');
  v.int(b, 'viewVer', { min: 0 });
  v.int(b, 'screenVer', { min: 0 });
  const uuid = v.text(b, 'UUID', 128);
  if (!uuid) v.fail('"UUID" is required');
  // What a device says about itself is kept as far as it fits; it never makes the start fail.
  const facts = {
    uuid,
    userId: v.text(b, 'userId', 256),
    locale: v.text(b, 'locale', 64),
    timeZone: v.text(b, 'timeZoneStr', 64),
    carrier: v.text(b, 'carrier', 128),
    deviceModel: v.text(b, 'deviceModel', 128),
    bundleId: v.text(b, 'bundleId', 256),
    os: v.text(b, 'os', 32),
  };
  const claimed = v.str(b, 'devId', { max: 64, pattern: id.DEV_RE });
  const secret = v.str(b, 'devSecret', { required: true, max: 128, pattern: id.SECRET_RE });

  // An undelivered segment rides along; one that cannot be stored at all (no usable segment id or
  // no log) is dropped, never a reason to refuse the session start.
  let prev = null;
  if (Array.isArray(b.prevSData) && sessions.isSid(b.prevSId)) {
    prev = {
      log: b.prevSData, sId: b.prevSId, isNew: b.prevSIsNew !== false, events: b.currentEvents, via: 'setSDKUser',
    };
  }

  // The installation's secret finds its device; a device id alone finds nothing (see registerDevice).
  const { devId, sessionToken, sessionStarts, product: now } = await id.registerDevice(product, secret, claimed, facts);

  let state;
  if (prev) {
    await sessions.ingestSegment(product, devId, await sessions.prepareSegment(product, prev, devId));
    state = await viewState(productKey);
  } else {
    state = await stateAt(productKey, now);
  }
  const reply = {
    devId,
    sessionToken,
    ...state,
    customViewDic: customTitles(productKey, now),
    sessionCount: sessionStarts,
  };
  if (now.storeReviewType) reply.storeReviewType = now.storeReviewType;
  if (now.storeReviewSurveyId) reply.storeReviewSurveyId = now.storeReviewSurveyId;
  return reply;
});

define('logSession', async (b, request) => {
  const who = await id.caller(b, request);
  const log = v.arr(b, 'log', { required: true });
  const sessionCount = Number.isInteger(b.sessionCount) && b.sessionCount >= 0 ? b.sessionCount : undefined;
  const seg = await sessions.prepareSegment(who.product, {
    log,
    sId: sessions.checkSid(b.sId, 'sId'),
    isNew: v.bool(b, 'new', { required: true }),
    sessionCount,
    events: b.currentEvents,
    via: 'logSession',
  }, who.devId);
  // Entries the device dropped because its stored log was full are counted with the segment's own.
  if (Number.isInteger(b.logDropped) && b.logDropped > 0) seg.dropped += Math.min(b.logDropped, 1e9);
  const sessionId = await sessions.ingestSegment(who.product, who.devId, seg, who.userId);
  if (sessionId === null) id.noCredential();
  return { sessionId, entries: seg.entries.length, dropped: seg.dropped };
});

define('reportForDirtyLog', async (b, request) => {
  const who = await id.device(b, request);
  who.device.increment('dirtyLogReports');
  await who.device.save(null, MASTER);
  return { received: true };
});

// Events and error reports are stored one per call; a call that repeats a "reportId" the device
// sent before (the reply to the first was lost) stores nothing and answers as the first did. The
// statement that stores also checks the device's record against the credential (see id.caller).
define('logEvent', async (b, request) => {
  const who = await id.caller(b, request);
  const type = v.str(b, 'type', { required: true, max: 32 });
  const name = v.str(b, 'name', { required: type === 'event', max: 256 });
  const text = v.str(b, 'text', { required: type === 'url', max: 4096 });
  const values = v.obj(b, 'values', { maxKeys: 100 });
  if (values !== undefined) v.jsonValue(b, 'values', { maxBytes: 16384 });
  const ts = v.num(b, 'ts', { required: true, min: 0, max: 1e11 });
  const { objectId } = await db.insertReport('Event', {
    productKey: who.productKey, devId: who.devId, type, ts: new Date(Math.round(ts) * 1000), name, text,
    valuesJson: values === undefined ? undefined : JSON.stringify(values), reportId: v.reportId(b),
  }, who.userId);
  if (objectId === null) id.noCredential();
  return { eventId: objectId };
});

define('errorLog', async (b, request) => {
  const who = await id.caller(b, request);
  // The SDK fills "error" from a field that error replies may not carry, so it is optional.
  const error = v.str(b, 'error', { max: 4096, allowControl: true });
  const ts = v.num(b, 'ts', { min: 0, max: 1e11 });
  const { objectId } = await db.insertReport('ErrorLog', {
    productKey: who.productKey, devId: who.devId, error: error === undefined ? '' : error,
    ts: new Date(ts === undefined ? Date.now() : Math.round(ts) * 1000), reportId: v.reportId(b),
  }, who.userId);
  if (objectId === null) id.noCredential();
  return { received: true };
});

define('setClientUserId', async (b, request) => {
  const who = await id.device(b, request);
  const userId = v.str(b, 'userId', { required: true, max: 256 });
  who.device.set('userId', userId);
  await who.device.save(null, MASTER);
  return { userId };
});

// Attribute names and values come from the host app: a name is cleaned like a screen name (any
// text, "." and "$" included) and cut, a long text value is cut, and an entry that is neither
// text nor a number is left out. Only a body without an attribute object is refused.
const ATTRIBUTE_NAME_MAX = 128;
const ATTRIBUTE_VALUE_MAX = 1024;

function cleanAttributes(attributes) {
  const out = {};
  for (const [name, val] of Object.entries(attributes)) {
    const clean = views.cleanName(name, ATTRIBUTE_NAME_MAX);
    if (clean === null) continue;
    if (typeof val === 'string') v.putOwn(out, clean, views.cutText(val, ATTRIBUTE_VALUE_MAX));
    else if (typeof val === 'number' && Number.isFinite(val)) v.putOwn(out, clean, val);
    else if (typeof val === 'boolean') v.putOwn(out, clean, val);
  }
  return out;
}

/** A record's JSON-text object as read in a locked row; the older object column before that. */
function rowObject(row, field, legacy) {
  return v.storedObject({ get: (k) => (row ? row[k] : undefined) }, field, legacy);
}

define('logUserAttributes', async (b, request) => {
  const who = await id.device(b, request);
  const given = v.obj(b, 'attributes', { required: true, maxKeys: MAX_ATTRIBUTES_PER_CALL });
  if (Object.keys(given).length === 0) v.fail('"attributes" must name at least one attribute');
  const attributes = cleanAttributes(given);
  // Merged under the device row's lock, so that concurrent calls on any server process all land.
  return db.tx(async (t) => {
    const row = await t.oneOrNone('SELECT "objectId", "attributesJson", "attributes" FROM "Device" WHERE "productKey" = $1 AND "devId" = $2 FOR UPDATE',
      [who.productKey, who.devId]);
    const merged = rowObject(row, 'attributesJson', 'attributes');
    const stored = {};
    for (const [name, val] of Object.entries(attributes)) {
      // Past the limit a device's new attribute names are left out; known ones still change.
      if (!Object.hasOwn(merged, name) && Object.keys(merged).length >= MAX_ATTRIBUTES_PER_DEVICE) continue;
      v.putOwn(merged, name, val);
      v.putOwn(stored, name, val);
    }
    if (row && Object.keys(stored).length > 0) {
      await db.update(t, 'Device', row.objectId, { attributesJson: JSON.stringify(merged), attributes: null });
    }
    return stored;
  });
});

/** Runs fn(product row) with the product's row locked; fn returns the fields to write, or null. */
function withProductRow(productKey, fn) {
  return db.tx(async (t) => {
    const row = await t.one('SELECT "objectId", "customViewDicJson", "customViewDic", "defaultSurveyViews" FROM "Product" WHERE "productKey" = $1 FOR UPDATE', [productKey]);
    const out = await fn(row, t);
    if (out.write) await db.update(t, 'Product', row.objectId, out.write);
    return out.reply;
  }).then((reply) => { id.loadProduct(productKey, { fresh: true }).catch(() => {}); return reply; });
}

define('setDefaultSurveyView', async (b, request) => {
  const { product } = await id.device(b, request);
  const viewName = views.checkName(b.viewName);
  await withProductRow(product.get('productKey'), (row) => {
    const list = row.defaultSurveyViews || [];
    if (list.includes(viewName) || list.length >= MAX_DEFAULT_VIEWS) return {};
    return { write: { defaultSurveyViews: [...list, viewName] } };
  });
  return { defaultSurveyView: viewName };
});

define('setCustomViewName', async (b, request) => {
  const who = await id.device(b, request);
  // Screen names and titles are cleaned as screen names are, so a title lands on the same name.
  const original = views.cleanName(b.original);
  const custom = views.cleanName(b.custom);
  if (original === null) v.fail('"original" is required');
  if (custom === null) v.fail('"custom" is required');
  return withProductRow(who.productKey, async (row, t) => {
    const dic = rowObject(row, 'customViewDicJson', 'customViewDic');
    const known = Object.hasOwn(dic, original);
    const titles = known && Array.isArray(dic[original]) ? [...dic[original]] : [];
    // Past the limits a new title is not kept; the call still answers the titles the product has.
    if (titles.includes(custom) || (!known && Object.keys(dic).length >= MAX_CUSTOM_CLASSES)
      || titles.length >= MAX_CUSTOM_TITLES || !await countNewTitle(t, who)) return { reply: dic };
    v.putOwn(dic, original, [...titles, custom]);
    return { write: { customViewDicJson: JSON.stringify(dic), customViewDic: null }, reply: dic };
  });
});

/** Counts a custom title the device adds for the whole product; false when it has added its most. */
async function countNewTitle(t, who) {
  if (!(config.maxCustomTitlesPerDevice > 0)) return true;
  const row = await t.oneOrNone(
    `UPDATE "Device" SET "titlesNamed" = COALESCE("titlesNamed", 0) + 1
     WHERE "productKey" = $1 AND "devId" = $2 AND COALESCE("titlesNamed", 0) < $3 RETURNING 1 AS one`,
    [who.productKey, who.devId, config.maxCustomTitlesPerDevice]);
  return row !== null;
}

// Classes that hold records of one device, erased by "removeAllDB"; the device record goes last.
const MEDIA_CLASSES = new Set(['InterceptResult', 'Upload', 'Recording', 'Screenshot']);

/**
 * Erases a device's records and files in one transaction under the device's lock, then its
 * credential: its user and every session of it.
 */
async function eraseDevice(productKey, devId) {
  const { removed, shots, credentialUser } = await db.locked(`device:${productKey}:${devId}`, async (t) => {
    const owner = await t.oneOrNone('SELECT "credentialUser" FROM "Device" WHERE "productKey" = $1 AND "devId" = $2', [productKey, devId]);
    let count = 0;
    let shotCount = 0;
    const files = [];
    for (const cls of db.DEVICE_CLASSES.filter((c) => c !== 'Device').concat('Device')) {
      const cols = MEDIA_CLASSES.has(cls) ? '"media"' : '1 AS one';
      const rows = await t.any(`DELETE FROM "${cls}" WHERE "productKey" = $1 AND "devId" = $2 RETURNING ${cols}`, [productKey, devId]);
      count += rows.length;
      if (cls === 'Screenshot') shotCount = rows.length;
      for (const r of rows) if (r.media) files.push(r.media);
    }
    await media.remove(t, files);
    // Screenshots this device gave are gone, so the screen list changes and another device
    // will be asked for them.
    if (shotCount > 0) await views.raiseScreenVer(t, productKey);
    return { removed: count, shots: shotCount, credentialUser: owner && owner.credentialUser };
  });
  await id.removeDeviceUser(credentialUser);
  if (shots > 0) { await id.loadProduct(productKey, { fresh: true }); views.forget(productKey); }
  return removed;
}

define('removeAllDB', async (b, request) => {
  // Only the device itself, proven by its credential, erases what it holds. Its forum records go
  // first, while the device that owns them is still there should this fail midway.
  const who = await id.device(b, request);
  const forumRecords = await forum.eraseDevice(who.productKey, who.devId);
  const records = await eraseDevice(who.productKey, who.devId);
  return { removed: true, records: records + forumRecords };
});

/**
 * The view id of a screen name the device reports, numbered when new. Answers {viewId, changed}:
 * changed when the product's views may have moved since the device's record was read (the name
 * was not in the dictionary of the versions read with it), so a reply needs them read afresh.
 */
async function viewOf(who, viewName) {
  const dict = await views.dictAt(who.productKey, who.versions.viewVer);
  if (Object.prototype.hasOwnProperty.call(dict.viewDic, viewName)) return { viewId: dict.viewDic[viewName], changed: false };
  return { viewId: await views.ensureView(who.product, viewName, who.devId), changed: true };
}

define('setViewName', async (b, request) => {
  const who = await id.device(b, request, { fields: false });
  const viewName = views.checkName(b.viewName);
  const { changed } = await viewOf(who, viewName);
  return changed ? viewState(who.productKey) : stateAt(who.productKey, who.versions);
});

define('logScreenShot', async (b, request) => {
  const who = await id.device(b, request, { fields: false });
  const viewName = views.checkName(b.viewName);
  const bytes = v.base64(b, 'base64', { required: true, maxBytes: views.SCREENSHOT_MAX_BYTES });
  const kind = media.sniff(bytes);
  if (kind !== 'jpg' && kind !== 'png') v.fail('"base64" must hold a JPEG or PNG image');
  const { viewId, changed } = await viewOf(who, viewName);
  // Most screenshots arrive for a view that has one already (the first wins), which the list of
  // the version just read tells without a query.
  const kept = viewId !== null && (await views.shotsAt(who.productKey, who.versions.screenVer)).has.has(viewId);
  const stored = viewId !== null && !kept && await views.addScreenshot(who.product, viewId, viewName, who.devId, bytes, kind);
  const state = changed || !kept ? await viewState(who.productKey) : await stateAt(who.productKey, who.versions);
  return { viewId, stored, screenVer: state.screenVer, screenArr: state.screenArr };
});

module.exports = { eraseDevice };
