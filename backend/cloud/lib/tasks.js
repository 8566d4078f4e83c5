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
//
// So that nobody is asked all the time, a task the device could have is still held back when
// - the device saw a task less than the product's "taskCooldownDays" ago (see sawTask),
// - the device falls outside the task's "samplePercent", or
// - the task has its "responseCap" of completed responses.
// A pack the device already answered part of is exempt from all three: stopping a person halfway
// through would waste the answers they gave. The reply names what was held back and why.
/* global Parse */
const crypto = require('crypto');
const db = require('./db');
const { MASTER } = require('./identity');
const { storedObject } = require('./validate');

const CACHE_MS = 3000;
const DAY_MS = 86400 * 1000;
const DEFAULT_COOLDOWN_DAYS = 3;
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

const reading = new Map(); // productKey -> the read of its tasks under way

/** A product's active tasks, read at most once per CACHE_MS however many calls ask at once. */
function load(productKey) {
  const hit = cache.get(productKey);
  if (hit && Date.now() - hit.at < CACHE_MS) return hit;
  if (!reading.has(productKey)) reading.set(productKey, read(productKey).finally(() => reading.delete(productKey)));
  return reading.get(productKey);
}

async function read(productKey) {
  // Read in pages, however many tasks a product has; the order is applied afterwards.
  const byOrder = (a, b) => (a.get('order') || 0) - (b.get('order') || 0) || (a.id < b.id ? -1 : 1);
  const [intercepts, packs] = (await Promise.all([
    new Parse.Query('Intercept').equalTo('productKey', productKey).equalTo('active', true).findAll({ ...MASTER, batchSize: 500 }),
    new Parse.Query('SurveyPack').equalTo('productKey', productKey).equalTo('active', true).equalTo('role', 'task')
      .findAll({ ...MASTER, batchSize: 500 }),
  ])).map((list) => list.sort(byOrder));
  const entry = {
    at: Date.now(),
    intercepts: intercepts.map((o) => ({ type: 'intercept', entry: interceptEntry(o), audience: o.get('audience'), ...limitsOf(o) })),
    packs: await Promise.all(packs.map(async (p) => ({
      type: 'survey', entry: await packEntry(p), audience: p.get('audience'), expiration: p.get('expiration'), ...limitsOf(p),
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

// Settings are plain fields that the research console edits: anything unusable counts as unset.
const number = (x) => (typeof x === 'number' && Number.isFinite(x) ? x : undefined);

/** The sample and cap that a task's stored fields amount to; the console shows the same. */
function limits(samplePercent, responseCap) {
  const percent = number(samplePercent);
  const cap = number(responseCap);
  return {
    samplePercent: percent === undefined ? 100 : Math.min(100, Math.max(0, percent)),
    responseCap: cap === undefined || cap < 0 ? null : Math.floor(cap),
  };
}

const limitsOf = (task) => limits(task.get('samplePercent'), task.get('responseCap'));

/** The cooldown that a product's stored "taskCooldownDays" amounts to. */
function cooldownDays(stored) {
  const days = number(stored);
  return days === undefined || days < 0 ? DEFAULT_COOLDOWN_DAYS : days;
}

/**
 * Whether a device is in a task's sample. A hash of both ids gives every process the same answer
 * on every call, and each task a sample of its own, so a device sampled out of one 10 % task is not
 * also left out of all the others.
 */
function sampledIn(devId, taskId, percent) {
  if (percent >= 100) return true;
  if (percent <= 0) return false;
  const hash = crypto.createHash('sha256').update(`${devId}\n${taskId}`).digest();
  return (hash.readUInt32BE(0) / 2 ** 32) * 100 < percent;
}

/**
 * The device saw a task: its cooldown starts again now. Called when an intercept is shown or
 * answered, and when a section of a pack is fetched or answered (the SDK opens a pack once it
 * fetches it); a pack merely listed in a tasks reply may never reach its target screen. Review
 * packs are the review settings' business, not tasks.
 */
function sawTask(device, pack) {
  if (pack && pack.get('role') !== 'task') return Promise.resolve();
  return db.update(db.connection(), 'Device', device.id, { taskSeenAt: new Date() });
}

/** Packs among `packIds` the device has answered a section of. */
async function startedPacks(productKey, devId, packIds) {
  if (packIds.length === 0) return new Set();
  const rows = await db.connection().any(
    'SELECT DISTINCT "packId" FROM "SurveyAnswer" WHERE "productKey" = $1 AND "devId" = $2 AND "packId" = ANY($3)',
    [productKey, devId, packIds]);
  return new Set(rows.map((r) => r.packId));
}

/**
 * Tasks that have their cap of completed responses, counted in the database so that every
 * process agrees: devices that completed a pack, devices that sent an intercept's result. Each
 * count stops at the cap, so a large cap costs no more than it has to.
 */
async function capsReached(productKey, tasks) {
  const ofType = (type) => tasks.filter((t) => t.type === type);
  const args = (list) => [list.map((t) => t.entry.objectId), list.map((t) => t.responseCap)];
  const [packs, intercepts] = [ofType('survey'), ofType('intercept')];
  const rows = await Promise.all([
    packs.length === 0 ? [] : db.connection().any(`SELECT t.id FROM unnest($2::text[], $3::bigint[]) AS t(id, cap)
      WHERE (SELECT count(*) FROM (SELECT 1 FROM "Device" d
        WHERE d."productKey" = $1 AND d."completedPacks" @> jsonb_build_array(t.id) LIMIT t.cap) n) >= t.cap`,
    [productKey, ...args(packs)]),
    intercepts.length === 0 ? [] : db.connection().any(`SELECT t.id FROM unnest($2::text[], $3::bigint[]) AS t(id, cap)
      WHERE (SELECT count(*) FROM (SELECT DISTINCT r."devId" FROM "InterceptResult" r
        WHERE r."productKey" = $1 AND r."interceptId" = t.id LIMIT t.cap) n) >= t.cap`,
    [productKey, ...args(intercepts)]),
  ]);
  return new Set(rows.flat().map((r) => r.id));
}

/** Of the tasks the device could have, those held back: objectId -> {reason, until}. */
async function holds(product, device, candidates, now) {
  const held = new Map();
  const productKey = product.get('productKey');
  const devId = device.get('devId');
  const seenAt = device.get('taskSeenAt');
  const days = cooldownDays(product.get('taskCooldownDays'));
  const until = seenAt instanceof Date && days > 0 ? seenAt.getTime() + days * DAY_MS : 0;
  const limited = candidates.some((t) => t.samplePercent < 100 || t.responseCap !== null);
  if (until <= now && !limited) return held;

  const started = await startedPacks(productKey, devId, candidates.filter((t) => t.type === 'survey').map((t) => t.entry.objectId));
  const open = candidates.filter((t) => !started.has(t.entry.objectId));
  // A device left out of a sample or a full task would not get it after the cooldown either, so
  // those reasons come first.
  for (const t of open) if (!sampledIn(devId, t.entry.objectId, t.samplePercent)) held.set(t.entry.objectId, { reason: 'sampling' });
  for (const taskId of await capsReached(productKey, open.filter((t) => t.responseCap !== null && !held.has(t.entry.objectId)))) {
    held.set(taskId, { reason: 'responseCap' });
  }
  if (until > now) {
    const end = new Date(until).toISOString();
    for (const t of open) if (!held.has(t.entry.objectId)) held.set(t.entry.objectId, { reason: 'cooldown', until: end });
  }
  return held;
}

async function offerFor(product, device, counters) {
  const data = await load(product.get('productKey'));
  const attributes = storedObject(device, 'attributesJson', 'attributes');
  const shown = new Set(device.get('shownIntercepts') || []);
  const completed = new Set(device.get('completedPacks') || []);
  const now = Date.now();
  const intercepts = product.get('offerIntercepts')
    ? data.intercepts.filter((i) => !shown.has(i.entry.objectId) && matches(i.audience, counters, attributes))
    : [];
  const packs = product.get('offerSurveys')
    ? data.packs
      .filter((p) => !completed.has(p.entry.objectId))
      .filter((p) => !p.expiration || p.expiration.getTime() > now)
      .filter((p) => matches(p.audience, counters, attributes))
    : [];
  const held = await holds(product, device, [...intercepts, ...packs], now);
  const offered = (list) => list.filter((t) => !held.has(t.entry.objectId)).map((t) => t.entry);
  const reply = { availableIntercepts: offered(intercepts), availableSurveys: offered(packs) };
  // Only a device that is held back gets the field, for the SDK's debug log.
  if (held.size > 0) {
    reply.held = [...intercepts, ...packs].filter((t) => held.has(t.entry.objectId))
      .map((t) => ({ id: t.entry.objectId, type: t.type, ...held.get(t.entry.objectId) }));
  }
  return reply;
}

module.exports = { offerFor, packEntry, interceptEntry, forget, matches, sawTask, sampledIn, limits, cooldownDays };
