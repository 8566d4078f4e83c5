'use strict';
// Tasks: a product's intercepts, survey packs and in-app sheets with their state, and an
// operator's switch between active and paused. A product offers a kind of task at all only while
// one of that kind is active (as the seed sets it), so the switch keeps that flag in step.
// Operators also set how often a person is asked: the product's cooldown between tasks, and each
// task's sample and cap of completed responses. The list shows them as getMyTasks applies them.
const db = require('../cloud/lib/db');
const rules = require('../cloud/lib/tasks');
const { fail, route, bool, decimal, objectId } = require('./http');
const { productOf } = require('./catalogue');
const { audit } = require('./auth');
const summary = require('./summary');

const list = route(async (req, res) => {
  const product = await productOf(req);
  await summary.fresh(product.key);
  const c = db.connection();
  // "responses" is what a cap counts, as getMyTasks counts it: devices that sent an intercept a
  // result, devices that completed a pack (an in-app sheet closed without answers included).
  const [flags, intercepts, packs] = await Promise.all([
    c.one(`SELECT COALESCE("offerIntercepts", false) AS "offerIntercepts", COALESCE("offerSurveys", false) AS "offerSurveys",
        "storeReviewType" AS "storeReviewType", "taskCooldownDays" FROM "Product" WHERE "productKey" = $1`, [product.key]),
    c.any(`SELECT i."objectId" AS id, i.title, i.type, COALESCE(i.active, false) AS active, i.audience, i."samplePercent", i."responseCap",
        (SELECT count(DISTINCT e."devId")::int FROM "InterceptEvent" e WHERE e."productKey" = $1 AND e."interceptId" = i."objectId") AS shown,
        (SELECT count(*)::int FROM "InterceptResult" r WHERE r."productKey" = $1 AND r."interceptId" = i."objectId") AS results,
        (SELECT count(DISTINCT r."devId")::int FROM "InterceptResult" r WHERE r."productKey" = $1 AND r."interceptId" = i."objectId") AS responses
      FROM "Intercept" i WHERE i."productKey" = $1 ORDER BY i."order", i.title`, [product.key]),
    c.any(`SELECT p."objectId" AS id, p.title, p."packType" AS "packType", COALESCE(p.role, 'task') AS role, COALESCE(p.active, false) AS active,
        p."promtView" ->> 'iOS' AS target, p.expiration, p.audience, p."samplePercent", p."responseCap",
        (SELECT count(*)::int FROM "SurveySection" s WHERE s."packId" = p."objectId") AS sections,
        (SELECT count(*)::int FROM vld_console_participant x WHERE x.product_key = $1 AND x.pack_id = p."objectId" AND x.started) AS started,
        (SELECT count(*)::int FROM vld_console_participant x WHERE x.product_key = $1 AND x.pack_id = p."objectId" AND x.started AND x.completed) AS completed,
        (SELECT count(*)::int FROM "Device" d WHERE d."productKey" = $1 AND d."completedPacks" @> jsonb_build_array(p."objectId")) AS responses
      FROM "SurveyPack" p WHERE p."productKey" = $1 ORDER BY p."order", p.title`, [product.key]),
  ]);
  const withLimits = (t) => ({ ...t, ...rules.limits(t.samplePercent, t.responseCap) });
  const { taskCooldownDays, ...offers } = flags;
  res.json({ product, ...offers, cooldownDays: rules.cooldownDays(taskCooldownDays), intercepts: intercepts.map(withLimits), packs: packs.map(withLimits) });
});

const KINDS = { intercept: 'Intercept', pack: 'SurveyPack' };

const setActive = route(async (req, res) => {
  const product = await productOf(req, req.body);
  const cls = KINDS[req.params.kind];
  if (!cls) fail(404, 'not found');
  const taskId = objectId(req.params.taskId, 'task');
  const active = bool(req.body, 'active');
  const row = await db.tx(async (t) => {
    const found = await t.oneOrNone(`UPDATE "${cls}" SET active = $3, "updatedAt" = now() WHERE "productKey" = $1 AND "objectId" = $2
      RETURNING title, ${cls === 'SurveyPack' ? 'COALESCE(role, \'task\')' : '\'task\''} AS role`, [product.key, taskId, active]);
    if (!found) fail(404, 'unknown task');
    if (found.role === 'task') {
      await t.none(`UPDATE "Product" SET
          "offerIntercepts" = EXISTS (SELECT 1 FROM "Intercept" WHERE "productKey" = $1 AND active),
          "offerSurveys" = EXISTS (SELECT 1 FROM "SurveyPack" WHERE "productKey" = $1 AND active AND COALESCE(role, 'task') = 'task'),
          "updatedAt" = now()
        WHERE "productKey" = $1`, [product.key]);
    }
    return found;
  });
  await audit(req.who, active ? 'task.activate' : 'task.pause', product.key, taskId, { kind: req.params.kind, title: row.title });
  res.json({ id: taskId, active });
});

const has = (body, name) => Object.prototype.hasOwnProperty.call(body, name);

const setCooldown = route(async (req, res) => {
  const product = await productOf(req, req.body);
  const days = decimal(req.body, 'cooldownDays', { min: 0, max: 365 });
  if (days === undefined) fail(400, '"cooldownDays" is required');
  const row = await db.tx(async (t) => {
    const before = await t.one('SELECT "taskCooldownDays" FROM "Product" WHERE "productKey" = $1 FOR UPDATE', [product.key]);
    await t.none('UPDATE "Product" SET "taskCooldownDays" = $2, "updatedAt" = now() WHERE "productKey" = $1', [product.key, days]);
    return before;
  });
  await audit(req.who, 'task.cooldown', product.key, null, { from: rules.cooldownDays(row.taskCooldownDays), to: days });
  res.json({ cooldownDays: days });
});

// Either field may be left out to keep it as it is; a cap sent empty (or null) removes the cap.
const setLimits = route(async (req, res) => {
  const product = await productOf(req, req.body);
  const cls = KINDS[req.params.kind];
  if (!cls) fail(404, 'not found');
  const taskId = objectId(req.params.taskId, 'task');
  const body = req.body;
  const percent = decimal(body, 'samplePercent', { min: 0, max: 100, places: 2 });
  if (has(body, 'samplePercent') && percent === undefined) fail(400, '"samplePercent" must be a number from 0 to 100');
  const cap = decimal(body, 'responseCap', { min: 1, max: 1e9 });
  if (percent === undefined && !has(body, 'responseCap')) fail(400, '"samplePercent" or "responseCap" is required');
  const row = await db.tx(async (t) => {
    const before = await t.oneOrNone(`SELECT title, "samplePercent", "responseCap", ${cls === 'SurveyPack' ? 'COALESCE(role, \'task\')' : '\'task\''} AS role
      FROM "${cls}" WHERE "productKey" = $1 AND "objectId" = $2 FOR UPDATE`, [product.key, taskId]);
    if (!before) fail(404, 'unknown task');
    if (before.role !== 'task') fail(400, 'a store review pack is not offered as a task: sampling and caps do not apply to it');
    const after = {
      ...rules.limits(before.samplePercent, before.responseCap),
      ...(percent === undefined ? {} : { samplePercent: percent }),
      ...(has(body, 'responseCap') ? { responseCap: cap === undefined ? null : cap } : {}),
    };
    await t.none(`UPDATE "${cls}" SET "samplePercent" = $3, "responseCap" = $4, "updatedAt" = now() WHERE "productKey" = $1 AND "objectId" = $2`,
      [product.key, taskId, after.samplePercent, after.responseCap]);
    return { title: before.title, before: rules.limits(before.samplePercent, before.responseCap), after };
  });
  await audit(req.who, 'task.limits', product.key, taskId, { kind: req.params.kind, title: row.title, from: row.before, to: row.after });
  res.json({ id: taskId, ...row.after });
});

module.exports = { list, setActive, setCooldown, setLimits };
