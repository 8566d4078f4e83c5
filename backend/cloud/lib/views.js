'use strict';
// Screen names and their view ids, and the list of views whose screenshot is held.
// View ids are small integers numbered from 1 per product (0 is the background marker of the
// session log). Adding a view raises the product's "viewVer"; adding a screenshot raises
// "screenVer", so that devices replace their copies when the numbers differ.
/* global Parse */
const { MASTER, withLock, loadProduct, bumpProduct } = require('./identity');
const v = require('./validate');

const MAX_VIEWS_PER_PRODUCT = 5000;
const VIEW_NAME_MAX = 200;

const dictCache = new Map(); // productKey -> {viewVer, viewDic, byId}
const shotCache = new Map(); // productKey -> {screenVer, screenArr}

function forget(productKey) {
  if (productKey === undefined) { dictCache.clear(); shotCache.clear(); return; }
  dictCache.delete(productKey);
  shotCache.delete(productKey);
}

async function loadDict(product) {
  const key = product.get('productKey');
  const viewVer = product.get('viewVer') || 0;
  const hit = dictCache.get(key);
  if (hit && hit.viewVer === viewVer) return hit;
  const views = await new Parse.Query('View').equalTo('productKey', key).limit(MAX_VIEWS_PER_PRODUCT + 1).find(MASTER);
  const viewDic = {};
  const byId = new Map();
  for (const view of views) {
    viewDic[view.get('name')] = view.get('viewId');
    byId.set(view.get('viewId'), view.get('name'));
  }
  const entry = { viewVer, viewDic, byId };
  dictCache.set(key, entry);
  return entry;
}

async function loadShots(product) {
  const key = product.get('productKey');
  const screenVer = product.get('screenVer') || 0;
  const hit = shotCache.get(key);
  if (hit && hit.screenVer === screenVer) return hit;
  const shots = await new Parse.Query('Screenshot').equalTo('productKey', key).select('viewId').limit(MAX_VIEWS_PER_PRODUCT + 1).find(MASTER);
  const screenArr = [...new Set(shots.map((s) => s.get('viewId')))].sort((a, b) => a - b);
  const entry = { screenVer, screenArr };
  shotCache.set(key, entry);
  return entry;
}

function checkName(name) {
  if (typeof name !== 'string' || name.length === 0) v.fail('"viewName" is required');
  if (name.length > VIEW_NAME_MAX) v.fail(`"viewName" is longer than ${VIEW_NAME_MAX} characters`);
  if (/[\u0000-\u001f\u007f]/.test(name)) v.fail('"viewName" contains control characters');
  return name;
}

/** The view id of a screen name, numbering it when it is new. */
async function ensureView(product, name) {
  checkName(name);
  const key = product.get('productKey');
  const dict = await loadDict(product);
  if (Object.prototype.hasOwnProperty.call(dict.viewDic, name)) return dict.viewDic[name];
  return withLock(`views:${key}`, async () => {
    const fresh = await loadDict(await loadProduct(key, { fresh: true }));
    if (Object.prototype.hasOwnProperty.call(fresh.viewDic, name)) return fresh.viewDic[name];
    const count = Object.keys(fresh.viewDic).length;
    if (count >= MAX_VIEWS_PER_PRODUCT) v.fail(`this product already has ${MAX_VIEWS_PER_PRODUCT} views`);
    const viewId = Math.max(0, ...fresh.byId.keys()) + 1;
    const view = new Parse.Object('View');
    view.set({ productKey: key, name, viewId });
    await view.save(null, MASTER);
    await bumpProduct(product, 'viewVer');
    dictCache.delete(key);
    return viewId;
  });
}

/** Keeps the first screenshot of a view; later ones for the same view are dropped. */
async function addScreenshot(product, viewId, viewName, devId, storeFn) {
  const key = product.get('productKey');
  return withLock(`shots:${key}`, async () => {
    const existing = await new Parse.Query('Screenshot').equalTo('productKey', key).equalTo('viewId', viewId).first(MASTER);
    if (existing) return false;
    const stored = storeFn();
    const shot = new Parse.Object('Screenshot');
    shot.set({ productKey: key, viewId, viewName, devId, media: stored.name, bytes: stored.bytes });
    await shot.save(null, MASTER);
    await bumpProduct(product, 'screenVer');
    shotCache.delete(key);
    return true;
  });
}

module.exports = { loadDict, loadShots, ensureView, addScreenshot, forget, checkName };
