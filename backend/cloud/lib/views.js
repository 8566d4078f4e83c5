'use strict';
// Screen names and their view ids, and the list of views whose screenshot is held.
// View ids are small integers numbered from 1 per product (0 is the background marker of the
// session log). Adding a view raises the product's "viewVer"; adding a screenshot raises
// "screenVer", so that devices replace their copies when the numbers differ.
const { loadProduct } = require('./identity');
const v = require('./validate');
const db = require('./db');
const media = require('./media');

const config = require('../../config');

const MAX_VIEWS_PER_PRODUCT = config.maxViewsPerProduct;
const VIEW_NAME_MAX = 200;
const SCREENSHOT_MAX_BYTES = 4 * 1024 * 1024;

const VIEWS_OF = db.prepared('vld_views_of', 'SELECT "name", "viewId" FROM "View" WHERE "productKey" = $1 LIMIT $2');
const SHOTS_OF = db.prepared('vld_shots_of', 'SELECT "viewId" FROM "Screenshot" WHERE "productKey" = $1 LIMIT $2');
const SHOT_OF = db.prepared('vld_shot_of', 'SELECT 1 AS one FROM "Screenshot" WHERE "productKey" = $1 AND "viewId" = $2 LIMIT 1');

const dictCache = new Map(); // productKey -> {viewVer, viewDic, byId}
const shotCache = new Map(); // productKey -> {screenVer, screenArr, has}

function forget(productKey) {
  if (productKey === undefined) { dictCache.clear(); shotCache.clear(); return; }
  dictCache.delete(productKey);
  shotCache.delete(productKey);
}

/**
 * The product's screen names and view ids as of `viewVer` (a version read afresh by the caller),
 * read again only when the version moved.
 */
async function dictAt(key, viewVer) {
  const hit = dictCache.get(key);
  if (hit && hit.viewVer === viewVer) return hit;
  const views = await db.connection().any(VIEWS_OF([key, MAX_VIEWS_PER_PRODUCT + 1]));
  const viewDic = v.dictionary();
  const byId = new Map();
  for (const view of views) {
    viewDic[view.name] = view.viewId;
    byId.set(view.viewId, view.name);
  }
  const entry = { viewVer, viewDic, byId };
  dictCache.set(key, entry);
  return entry;
}

function loadDict(product) {
  return dictAt(product.get('productKey'), product.get('viewVer') || 0);
}

/** The view ids that have a screenshot as of `screenVer` (read afresh by the caller): {screenVer, screenArr, has}. */
async function shotsAt(key, screenVer) {
  const hit = shotCache.get(key);
  if (hit && hit.screenVer === screenVer) return hit;
  const shots = await db.connection().any(SHOTS_OF([key, MAX_VIEWS_PER_PRODUCT + 1]));
  const has = new Set(shots.map((row) => row.viewId));
  const entry = { screenVer, screenArr: [...has].sort((a, b) => a - b), has };
  shotCache.set(key, entry);
  return entry;
}

function loadShots(product) {
  return shotsAt(product.get('productKey'), product.get('screenVer') || 0);
}

/**
 * The stored form of a screen name: control characters written out as "\uXXXX" and the
 * whole cut to max (VIEW_NAME_MAX) characters (never inside a surrogate pair). The same name always
 * cleans to the same text, so a device that reports it again gets the same view id.
 * Null for anything that is not a non-empty string.
 */
function cleanName(name, max = VIEW_NAME_MAX) {
  if (typeof name !== 'string' || name.length === 0) return null;
  // eslint-disable-next-line no-control-regex
  return cutText(name.replace(/[\u0000-\u001f\u007f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`), max);
}

/** Text cut to at most max UTF-16 units without splitting a surrogate pair; lone halves become U+FFFD. */
function cutText(text, max) {
  let out = text;
  if (out.length > max) {
    let end = max;
    const code = out.charCodeAt(end - 1);
    if (code >= 0xd800 && code <= 0xdbff) end -= 1;
    out = out.slice(0, end);
  }
  return out.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd');
}

/** A screen name field of a call: cleaned, required. */
function checkName(name) {
  const clean = cleanName(name);
  if (clean === null) v.fail('"viewName" is required');
  return clean;
}

/**
 * The view id of a (cleaned) screen name, numbering it when it is new. Null when the product
 * already holds its most views, or when the device `devId` has already named its most new screens
 * (the product's numbers are shared by all its devices, so no one device may use them up): the
 * name is then left without an id instead of failing the call.
 */
async function ensureView(product, name, devId) {
  const key = product.get('productKey');
  const dict = await loadDict(product);
  if (Object.prototype.hasOwnProperty.call(dict.viewDic, name)) return dict.viewDic[name];
  // Numbering is serialised per product by the database, whichever process asks.
  const viewId = await db.locked(`views:${key}`, async (t) => {
    const found = await t.oneOrNone('SELECT "viewId" FROM "View" WHERE "productKey" = $1 AND "name" = $2', [key, name]);
    if (found) return found.viewId;
    const { n, top } = await t.one('SELECT count(*)::int AS n, COALESCE(max("viewId"), 0) AS top FROM "View" WHERE "productKey" = $1', [key]);
    if (n >= MAX_VIEWS_PER_PRODUCT) return null;
    if (!await countNewView(t, key, devId)) return null;
    await db.insert(t, 'View', { productKey: key, name, viewId: top + 1 });
    await t.none('UPDATE "Product" SET "viewVer" = COALESCE("viewVer", 0) + 1, "updatedAt" = now() WHERE "productKey" = $1', [key]);
    return top + 1;
  });
  // The slow path ran: this process's copy of the product (and so of the dictionary) is renewed.
  await loadProduct(key, { fresh: true });
  return viewId;
}

/** Counts a screen name the device numbers; false when it has numbered its most already. */
async function countNewView(t, productKey, devId) {
  if (!(config.maxNewViewsPerDevice > 0) || devId === undefined) return true;
  const row = await t.oneOrNone(
    `UPDATE "Device" SET "viewsNamed" = COALESCE("viewsNamed", 0) + 1
     WHERE "productKey" = $1 AND "devId" = $2 AND COALESCE("viewsNamed", 0) < $3 RETURNING "viewsNamed"`,
    [productKey, devId, config.maxNewViewsPerDevice]);
  return row !== null;
}

/**
 * Keeps the first screenshot of a view; later ones for the same view are dropped. The record and
 * its file are written together, and the unique index on (product, view) decides which is first.
 */
async function addScreenshot(product, viewId, viewName, devId, bytes, ext) {
  const key = product.get('productKey');
  if (await db.connection().oneOrNone(SHOT_OF([key, viewId]))) return false;
  const stored = await db.tx(async (t) => {
    const name = media.newName(ext);
    const row = await t.oneOrNone(
      `INSERT INTO "Screenshot" ("objectId", "createdAt", "updatedAt", "productKey", "viewId", "viewName", "devId", "media", "bytes")
       VALUES ($1, now(), now(), $2, $3, $4, $5, $6, $7) ON CONFLICT ("productKey", "viewId") DO NOTHING RETURNING "objectId"`,
      [db.newObjectId(), key, viewId, viewName, devId, name, bytes.length]);
    if (!row) return false;
    await raiseScreenVer(t, key);
    await media.storeAs(t, name, bytes, key, devId);
    return true;
  });
  if (stored) shotCache.delete(key);
  return stored;
}

/** Devices compare screenVer with theirs and fetch the screen list again when it differs. */
function raiseScreenVer(t, productKey) {
  return t.none('UPDATE "Product" SET "screenVer" = COALESCE("screenVer", 0) + 1, "updatedAt" = now() WHERE "productKey" = $1', [productKey]);
}

/**
 * Takes away the screenshot kept for a view (an operator found it wrong, or not the app's), so
 * that the next device's screenshot of it is kept. False when none was kept.
 */
async function dropScreenshot(product, viewId) {
  const key = product.get('productKey');
  const dropped = await db.tx(async (t) => {
    const gone = await t.any('DELETE FROM "Screenshot" WHERE "productKey" = $1 AND "viewId" = $2 RETURNING "media"', [key, viewId]);
    if (gone.length === 0) return false;
    await media.remove(t, gone.map((r) => r.media));
    await raiseScreenVer(t, key);
    return true;
  });
  if (dropped) shotCache.delete(key);
  return dropped;
}

/**
 * Keeps an operator's picture as a view's screenshot, in place of whatever a device gave. It
 * belongs to no device (erasing a device leaves it) and counts against the product's storage only.
 */
async function replaceScreenshot(product, viewId, viewName, bytes, ext) {
  const key = product.get('productKey');
  await db.tx(async (t) => {
    const name = media.newName(ext);
    const replaced = [];
    // A device's screenshot may be stored between the delete and the insert (there was none to
    // delete yet); it is taken away on the next round. Once a row is deleted here, a device's
    // insert waits for this transaction and then finds the operator's picture.
    for (let round = 0; ; round++) {
      if (round === 3) throw new Error('the screenshot kept changing');
      const gone = await t.any('DELETE FROM "Screenshot" WHERE "productKey" = $1 AND "viewId" = $2 RETURNING "media"', [key, viewId]);
      replaced.push(...gone.map((r) => r.media));
      const row = await t.oneOrNone(
        `INSERT INTO "Screenshot" ("objectId", "createdAt", "updatedAt", "productKey", "viewId", "viewName", "media", "bytes")
         VALUES ($1, now(), now(), $2, $3, $4, $5, $6) ON CONFLICT ("productKey", "viewId") DO NOTHING RETURNING "objectId"`,
        [db.newObjectId(), key, viewId, viewName, name, bytes.length]);
      if (row) break;
    }
    await media.remove(t, replaced);
    await raiseScreenVer(t, key);
    await media.storeAs(t, name, bytes, key, null);
  });
  shotCache.delete(key);
}

module.exports = {
  loadDict, loadShots, dictAt, shotsAt, ensureView, addScreenshot, dropScreenshot, replaceScreenshot, raiseScreenVer, forget, checkName, cleanName, cutText,
  MAX_VIEWS_PER_PRODUCT, SCREENSHOT_MAX_BYTES,
};
