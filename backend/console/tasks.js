'use strict';
// Tasks: a product's intercepts, survey packs and in-app sheets with their state, and an
// operator's switch between active and paused. A product offers a kind of task at all only while
// one of that kind is active (as the seed sets it), so the switch keeps that flag in step.
const db = require('../cloud/lib/db');
const { fail, route, bool, objectId } = require('./http');
const { productOf } = require('./catalogue');
const { audit } = require('./auth');
const summary = require('./summary');

const list = route(async (req, res) => {
  const product = await productOf(req);
  await summary.fresh(product.key);
  const c = db.connection();
  const [flags, intercepts, packs] = await Promise.all([
    c.one(`SELECT COALESCE("offerIntercepts", false) AS "offerIntercepts", COALESCE("offerSurveys", false) AS "offerSurveys",
        "storeReviewType" AS "storeReviewType" FROM "Product" WHERE "productKey" = $1`, [product.key]),
    c.any(`SELECT i."objectId" AS id, i.title, i.type, COALESCE(i.active, false) AS active, i.audience,
        (SELECT count(DISTINCT e."devId")::int FROM "InterceptEvent" e WHERE e."productKey" = $1 AND e."interceptId" = i."objectId") AS shown,
        (SELECT count(*)::int FROM "InterceptResult" r WHERE r."productKey" = $1 AND r."interceptId" = i."objectId") AS results
      FROM "Intercept" i WHERE i."productKey" = $1 ORDER BY i."order", i.title`, [product.key]),
    c.any(`SELECT p."objectId" AS id, p.title, p."packType" AS "packType", COALESCE(p.role, 'task') AS role, COALESCE(p.active, false) AS active,
        p."promtView" ->> 'iOS' AS target, p.expiration, p.audience,
        (SELECT count(*)::int FROM "SurveySection" s WHERE s."packId" = p."objectId") AS sections,
        (SELECT count(*)::int FROM vld_console_participant x WHERE x.product_key = $1 AND x.pack_id = p."objectId" AND x.started) AS started,
        (SELECT count(*)::int FROM vld_console_participant x WHERE x.product_key = $1 AND x.pack_id = p."objectId" AND x.started AND x.completed) AS completed
      FROM "SurveyPack" p WHERE p."productKey" = $1 ORDER BY p."order", p.title`, [product.key]),
  ]);
  res.json({ product, ...flags, intercepts, packs });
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

module.exports = { list, setActive };
