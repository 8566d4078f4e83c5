'use strict';
// Intercepts with what participants sent back (contact details, screen recordings), and every
// recorded answer of the product's surveys.
const db = require('../cloud/lib/db');
const { route, int } = require('./http');
const { productOf, mediaUrl } = require('./catalogue');

const intercepts = route(async (req, res) => {
  const product = await productOf(req);
  const c = db.connection();
  const [list, results, responses] = await Promise.all([
    c.any(`SELECT i."objectId" AS id, i.title, i.type, COALESCE(i.active, false) AS active,
        (SELECT count(DISTINCT e."devId")::int FROM "InterceptEvent" e WHERE e."productKey" = $1 AND e."interceptId" = i."objectId") AS shown,
        (SELECT count(*)::int FROM "InterceptResult" r WHERE r."productKey" = $1 AND r."interceptId" = i."objectId") AS results
      FROM "Intercept" i WHERE i."productKey" = $1 ORDER BY i."order", i.title`, [product.key]),
    c.any(`SELECT r."interceptId" AS intercept_id, r."devId", r.type, r.email, r.phone, r.media, r.bytes, r."createdAt" AS at
      FROM "InterceptResult" r WHERE r."productKey" = $1 ORDER BY r."createdAt" DESC LIMIT 500`, [product.key]),
    c.one('SELECT count(*)::int AS n FROM "InterceptResponse" WHERE "productKey" = $1', [product.key]),
  ]);
  res.json({
    product,
    intercepts: list,
    results: results.map((r) => ({ ...r, url: mediaUrl(r.media), media: undefined })),
    hostResponses: responses.n,
  });
});

const recordings = route(async (req, res) => {
  const product = await productOf(req);
  const limit = int(req.query, 'limit', { min: 1, max: 100, fallback: 30 });
  const offset = int(req.query, 'offset', { min: 0, max: 1e7, fallback: 0 });
  const rows = await db.connection().any(`SELECT r."objectId" AS id, r."devId", r.type, r.duration, r.transcription, r.media, r."createdAt" AS at,
      q."contentJson" AS question, p.title AS pack, count(*) OVER ()::int AS total
    FROM "Recording" r
    LEFT JOIN "SurveyQuestions" q ON q."objectId" = r."questionId" AND q."productKey" = r."productKey"
    LEFT JOIN "SurveyPack" p ON p."objectId" = q."packId"
    WHERE r."productKey" = $1 ORDER BY r."createdAt" DESC LIMIT $2 OFFSET $3`, [product.key, limit, offset]);
  const textOf = (json) => {
    try { return String(JSON.parse(json).text || ''); } catch (e) { return ''; }
  };
  res.json({
    total: rows.length ? rows[0].total : 0,
    recordings: rows.map((r) => ({
      id: r.id, devId: r.devId, type: r.type, duration: r.duration, transcription: r.transcription || '', url: mediaUrl(r.media),
      at: r.at, question: r.question ? textOf(r.question) : '', pack: r.pack || '',
    })),
  });
});

module.exports = { intercepts, recordings };
