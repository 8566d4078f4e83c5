'use strict';
// Screens: every numbered screen of a product with its picture, its visits, the mean time spent on
// it and the most frequent moves between screens, counted over all stored session logs.
/* global Parse */
const db = require('../cloud/lib/db');
const { fail, route, text } = require('./http');
const { productOf, mediaUrl } = require('./catalogue');
const { audit } = require('./auth');

// Every log entry in session order; the time on a screen runs until the session's next entry.
const STATS_SQL = `
  WITH entries AS (
    SELECT g."sessionId" AS session, g."startTs" AS seg_start, g."createdAt" AS seg_created, e.n, e.x ->> 'k' AS k,
           CASE WHEN jsonb_typeof(e.x -> 'viewId') = 'number' THEN (e.x ->> 'viewId')::numeric END AS view_id,
           CASE WHEN jsonb_typeof(e.x -> 'ts') = 'number' THEN (e.x ->> 'ts')::numeric END AS ts
    FROM "SessionSegment" g CROSS JOIN LATERAL jsonb_array_elements(COALESCE(g.log, '[]'::jsonb)) WITH ORDINALITY AS e(x, n)
    WHERE g."productKey" = $1
  ), ordered AS (
    SELECT k, view_id, ts, lead(ts) OVER w AS next_ts, lead(view_id) OVER w AS next_view, lead(k) OVER w AS next_k
    FROM entries WINDOW w AS (PARTITION BY session ORDER BY seg_start, seg_created, n)
  )`;

const list = route(async (req, res) => {
  const product = await productOf(req);
  const c = db.connection();
  const [views, stats, moves] = await Promise.all([
    c.any(`SELECT v."viewId"::int AS view_id, v.name, s.media, s."devId" AS shot_device, s."createdAt" AS shot_at
      FROM "View" v LEFT JOIN "Screenshot" s ON s."productKey" = v."productKey" AND s."viewId" = v."viewId"
      WHERE v."productKey" = $1 ORDER BY v."viewId"`, [product.key]),
    c.any(`${STATS_SQL}
      SELECT view_id::int AS view_id, count(*)::int AS visits,
             avg(next_ts - ts) FILTER (WHERE next_ts IS NOT NULL AND next_ts >= ts)::float8 AS mean_seconds
      FROM ordered WHERE k = 'visit' AND view_id IS NOT NULL GROUP BY view_id`, [product.key]),
    c.any(`${STATS_SQL}
      SELECT view_id::int AS from_id, next_view::int AS to_id, count(*)::int AS n
      FROM ordered WHERE k = 'visit' AND next_k = 'visit' AND view_id IS NOT NULL AND next_view IS NOT NULL AND next_view <> view_id
      GROUP BY 1, 2 ORDER BY n DESC, from_id, to_id LIMIT 15`, [product.key]),
  ]);
  const byId = new Map(stats.map((s) => [s.view_id, s]));
  const names = new Map(views.map((v) => [v.view_id, v.name]));
  res.json({
    product,
    screens: views.map((v) => ({
      viewId: v.view_id, name: v.name, picture: mediaUrl(v.media), pictureFrom: v.media ? (v.shot_device || 'operator') : null,
      visits: (byId.get(v.view_id) || { visits: 0 }).visits, meanSeconds: (byId.get(v.view_id) || { mean_seconds: null }).mean_seconds,
    })),
    moves: moves.map((m) => ({ from: m.from_id, fromName: names.get(m.from_id) || `#${m.from_id}`, to: m.to_id, toName: names.get(m.to_id) || `#${m.to_id}`, n: m.n })),
  });
});

function viewIdOf(req) {
  const id = Number(req.params.viewId);
  if (!/^[1-9][0-9]{0,8}$/.test(req.params.viewId)) fail(404, 'unknown screen');
  return id;
}

/** Runs the operator function that rejects or replaces a screen's picture, with the master key. */
async function screenshotAction(req, res, action, extra) {
  const product = await productOf(req, req.body);
  const viewId = viewIdOf(req);
  let result;
  try {
    result = await Parse.Cloud.run('adminScreenshot', { productKey: product.key, action, viewId, ...extra }, { useMasterKey: true });
  } catch (e) {
    if (e && e.code === 141) fail(400, String(e.message).replace(/^adminScreenshot failed: /, ''));
    throw e;
  }
  await audit(req.who, `screen.${action}`, product.key, String(viewId), { name: result.viewName });
  res.json({ viewId, action, screenVer: result.screenVer });
}

const reject = route((req, res) => screenshotAction(req, res, 'reject', {}));

const replace = route((req, res) => {
  const base64 = text(req.body, 'base64', { required: true, max: 6 * 1024 * 1024 });
  return screenshotAction(req, res, 'replace', { base64 });
});

module.exports = { list, reject, replace };
