'use strict';
// Which research tasks a device is offered.
//
// A product says which kinds of task it offers at all ("offerIntercepts", "offerSurveys").
// Within that, a task is offered when it is active, not expired, meant as a task (review packs
// are reached through the review settings instead), matches the task's audience, and the device
// has not yet been shown the intercept / completed the pack.
//
// Audience (optional on every task): {"events": {name: least count}, "attributes": {name: value}}.
// Event counts are the ones the device reports with "getMyTasks"; attributes are the ones it
// set with "logUserAttributes".
/* global Parse */
const { MASTER } = require('./identity');
const { storedObject } = require('./validate');

const CACHE_MS = 3000;
const cache = new Map(); // productKey -> {at, intercepts, packs}

function forget() { cache.clear(); }

function dateJson(d) {
  return d ? { __type: 'Date', iso: d.toISOString() } : undefined;
}

function interceptEntry(o) {
  return {
    objectId: o.id,
    title: o.get('title') || '',
    desc: o.get('desc') || '',
    type: o.get('type'),
    options: o.get('options') || {},
  };
}

async function packEntry(pack) {
  const [sectionCount, questionCount] = await Promise.all([
    new Parse.Query('SurveySection').equalTo('packId', pack.id).count(MASTER),
    new Parse.Query('SurveyQuestions').equalTo('packId', pack.id).count(MASTER),
  ]);
  const target = pack.get('promtView') && pack.get('promtView').iOS;
  const entry = {
    objectId: pack.id,
    packType: pack.get('packType'),
    title: pack.get('title') || '',
    promtView: target ? { iOS: target } : {},
    sectionCount,
    questionCount,
    isRequired: !!pack.get('isRequired'),
  };
  if (pack.get('expiration')) entry.expiration = dateJson(pack.get('expiration'));
  return entry;
}

async function load(productKey) {
  const hit = cache.get(productKey);
  if (hit && Date.now() - hit.at < CACHE_MS) return hit;
  // Read in pages, however many tasks a product has; the order is applied afterwards.
  const byOrder = (a, b) => (a.get('order') || 0) - (b.get('order') || 0) || (a.id < b.id ? -1 : 1);
  const [intercepts, packs] = (await Promise.all([
    new Parse.Query('Intercept').equalTo('productKey', productKey).equalTo('active', true).findAll({ ...MASTER, batchSize: 500 }),
    new Parse.Query('SurveyPack').equalTo('productKey', productKey).equalTo('active', true).equalTo('role', 'task')
      .findAll({ ...MASTER, batchSize: 500 }),
  ])).map((list) => list.sort(byOrder));
  const entry = {
    at: Date.now(),
    intercepts: intercepts.map((o) => ({ entry: interceptEntry(o), audience: o.get('audience') })),
    packs: await Promise.all(packs.map(async (p) => ({
      entry: await packEntry(p), audience: p.get('audience'), expiration: p.get('expiration'),
    }))),
  };
  cache.set(productKey, entry);
  return entry;
}

function matches(audience, counters, attributes) {
  if (!audience) return true;
  for (const [name, least] of Object.entries(audience.events || {})) {
    const c = counters[name];
    const count = Array.isArray(c) ? Number(c[0]) : Number(c);
    if (!(count >= least)) return false;
  }
  for (const [name, value] of Object.entries(audience.attributes || {})) {
    if (attributes[name] !== value) return false;
  }
  return true;
}

async function offerFor(product, device, counters) {
  const data = await load(product.get('productKey'));
  const attributes = storedObject(device, 'attributesJson', 'attributes');
  const shown = new Set(device.get('shownIntercepts') || []);
  const completed = new Set(device.get('completedPacks') || []);
  const now = Date.now();
  const availableIntercepts = product.get('offerIntercepts')
    ? data.intercepts.filter((i) => !shown.has(i.entry.objectId) && matches(i.audience, counters, attributes)).map((i) => i.entry)
    : [];
  const availableSurveys = product.get('offerSurveys')
    ? data.packs
      .filter((p) => !completed.has(p.entry.objectId))
      .filter((p) => !p.expiration || p.expiration.getTime() > now)
      .filter((p) => matches(p.audience, counters, attributes))
      .map((p) => p.entry)
    : [];
  return { availableIntercepts, availableSurveys };
}

module.exports = { offerFor, packEntry, interceptEntry, forget, matches };
