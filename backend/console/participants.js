'use strict';
// Participants: the devices of a product, one device's whole record, its export and its erasure.
const db = require('../cloud/lib/db');
const { fail, route, text, int, devId: checkDevId, likePattern } = require('./http');
const { productOf, mediaUrl } = require('./catalogue');
const { loadPack, columns, displayOf } = require('./questions');
const { audit } = require('./auth');

const list = route(async (req, res) => {
  const product = await productOf(req);
  const search = text(req.query, 'q', { max: 100 });
  const limit = int(req.query, 'limit', { min: 1, max: 200, fallback: 50 });
  const offset = int(req.query, 'offset', { min: 0, max: 1e7, fallback: 0 });
  // The page is chosen first, so that its counts are worked out for its rows alone.
  const rows = await db.connection().any(`WITH page AS (
      SELECT d."devId", d."deviceModel" AS model, d.locale, d."userId" AS user_id, d."lastSeen" AS last_seen,
        d."createdAt" AS created, COALESCE(d."sessionStarts", 0)::int AS session_starts, count(*) OVER ()::int AS total
      FROM "Device" d
      WHERE d."productKey" = $1 AND ($2::text IS NULL OR d."devId" ILIKE $2 OR d."userId" ILIKE $2 OR d."deviceModel" ILIKE $2)
      ORDER BY d."lastSeen" DESC NULLS LAST, d."devId" LIMIT $3 OFFSET $4)
    SELECT page.*,
      (SELECT count(*)::int FROM "Session" s WHERE s."productKey" = $1 AND s."devId" = page."devId") AS sessions,
      (SELECT count(DISTINCT a."packId")::int FROM "SurveyAnswer" a WHERE a."productKey" = $1 AND a."devId" = page."devId") AS packs
    FROM page ORDER BY page.last_seen DESC NULLS LAST, page."devId"`, [product.key, search ? likePattern(search) : null, limit, offset]);
  res.json({ total: rows.length ? rows[0].total : 0, participants: rows });
});

// Each session's screens in order, with the time until the next entry of the same session (a
// screen left for the background counts until the background began).
const VISITS_SQL = `
  WITH recent AS (
    SELECT "objectId", "startedAt", "endedAt" FROM "Session" WHERE "productKey" = $1 AND "devId" = $2
    ORDER BY "startedAt" DESC LIMIT $3
  ), entries AS (
    SELECT r."objectId" AS session, r."startedAt" AS started_at, r."endedAt" AS ended_at, e.x ->> 'k' AS k,
           CASE WHEN jsonb_typeof(e.x -> 'viewId') = 'number' THEN (e.x ->> 'viewId')::numeric END AS view_id,
           e.x ->> 'name' AS name,
           CASE WHEN jsonb_typeof(e.x -> 'ts') = 'number' THEN (e.x ->> 'ts')::numeric END AS ts,
           g."startTs" AS seg_start, g."createdAt" AS seg_created, e.n
    FROM recent r JOIN "SessionSegment" g ON g."productKey" = $1 AND g."devId" = $2 AND g."sessionId" = r."objectId"
    CROSS JOIN LATERAL jsonb_array_elements(COALESCE(g.log, '[]'::jsonb)) WITH ORDINALITY AS e(x, n)
  )
  SELECT e.session, e.started_at, e.ended_at, e.k, e.view_id::float8 AS view_id, COALESCE(v.name, e.name) AS name, e.ts::float8 AS ts,
         (lead(e.ts) OVER w - e.ts)::float8 AS seconds
  FROM entries e LEFT JOIN "View" v ON v."productKey" = $1 AND v."viewId" = e.view_id
  WINDOW w AS (PARTITION BY e.session ORDER BY e.seg_start, e.seg_created, e.n)
  ORDER BY e.started_at DESC, e.session, e.seg_start, e.seg_created, e.n`;

function parsed(textValue, fallback) {
  if (typeof textValue !== 'string' || textValue === '') return fallback;
  try { return JSON.parse(textValue); } catch (e) { return fallback; }
}

/** The question texts of the packs a device answered: {packId: {title, questions: Map id -> {text, column}}}. */
async function packTexts(productKey, packIds) {
  const out = new Map();
  for (const packId of packIds) {
    try {
      const { pack, questions } = await loadPack(productKey, packId);
      const names = new Map(columns(questions).filter((c) => c.part === 'answer').map((c) => [c.question.id, c.name]));
      out.set(packId, { title: pack.title, packType: pack.packType, questions: new Map(questions.map((q) => [q.id, { model: q, text: q.text, column: names.get(q.id) }])) });
    } catch (e) {
      out.set(packId, { title: '(removed pack)', questions: new Map() });
    }
  }
  return out;
}

/** Everything the backend holds of one device of the product; null when there is no such device. */
async function record(productKey, devId) {
  const c = db.connection();
  const device = await c.oneOrNone(`SELECT "devId", "deviceModel" AS model, locale, "timeZone" AS time_zone, os, "bundleId" AS bundle_id,
      "userId" AS user_id, carrier, COALESCE("sessionStarts", 0)::int AS session_starts, "lastSeen" AS last_seen, "createdAt" AS created,
      "attributesJson" AS attributes_json, attributes, "completedPacks" AS completed_packs, "shownIntercepts" AS shown_intercepts
    FROM "Device" WHERE "productKey" = $1 AND "devId" = $2`, [productKey, devId]);
  if (!device) return null;
  const k = [productKey, devId];
  const [visits, events, answers, uploads, recordings, interceptResults, interceptShown, interceptResponses, reviews, errors, participants] = await Promise.all([
    c.any(VISITS_SQL, [...k, 100]),
    c.any(`SELECT ts, type, name, text, "valuesJson" AS values FROM "Event" WHERE "productKey" = $1 AND "devId" = $2 ORDER BY ts DESC, "createdAt" DESC LIMIT 1000`, k),
    c.any(`SELECT "packId" AS pack_id, "sectionId" AS section_id, channel, "answersJson" AS answers, duration, "updatedAt" AS at
      FROM "SurveyAnswer" WHERE "productKey" = $1 AND "devId" = $2 ORDER BY "createdAt"`, k),
    c.any(`SELECT "objectId" AS id, "questionId" AS question_id, "mediaType" AS media_type, sequence, bytes, media, "createdAt" AS at
      FROM "Upload" WHERE "productKey" = $1 AND "devId" = $2 ORDER BY "createdAt", sequence`, k),
    c.any(`SELECT "objectId" AS id, "questionId" AS question_id, type, duration, transcription, bytes, media, "createdAt" AS at
      FROM "Recording" WHERE "productKey" = $1 AND "devId" = $2 ORDER BY "createdAt"`, k),
    c.any(`SELECT r."interceptId" AS intercept_id, i.title, r.type, r.email, r.phone, r.bytes, r.media, r."createdAt" AS at
      FROM "InterceptResult" r LEFT JOIN "Intercept" i ON i."objectId" = r."interceptId"
      WHERE r."productKey" = $1 AND r."devId" = $2 ORDER BY r."createdAt"`, k),
    c.any(`SELECT e."interceptId" AS intercept_id, i.title, e."createdAt" AS at FROM "InterceptEvent" e
      LEFT JOIN "Intercept" i ON i."objectId" = e."interceptId" WHERE e."productKey" = $1 AND e."devId" = $2 ORDER BY e."createdAt"`, k),
    c.any(`SELECT "detailsJson" AS details, "createdAt" AS at FROM "InterceptResponse" WHERE "productKey" = $1 AND "devId" = $2 ORDER BY "createdAt"`, k),
    c.any(`SELECT rating, feedback, "createdAt" AS at FROM "Review" WHERE "productKey" = $1 AND "devId" = $2 ORDER BY "createdAt"`, k),
    c.any(`SELECT ts, error FROM "ErrorLog" WHERE "productKey" = $1 AND "devId" = $2 ORDER BY ts DESC LIMIT 200`, k),
    c.any(`SELECT "objectId" AS id, "campaignId" AS campaign_id, "forumNickName" AS nickname, "forumEmoji" AS emoji
      FROM "ForumParticipant" WHERE "productKey" = $1 AND "devId" = $2`, k),
  ]);
  const accounts = participants.map((p) => p.id);
  const [posts, comments] = accounts.length === 0 ? [[], []] : await Promise.all([
    c.any(`SELECT p."objectId" AS id, p."campaignId" AS campaign_id, s."sectionName" AS section, p."postTitle" AS title, p."postText" AS text,
        COALESCE(p."isPrivate", false) AS hidden, COALESCE(p."commentCount", 0)::int AS comments, p."createdAt" AS at
      FROM "ForumPost" p LEFT JOIN "ForumSection" s ON s."objectId" = p."sectionId"
      WHERE p."participantId" = ANY($1::text[]) ORDER BY p."createdAt"`, [accounts]),
    c.any(`SELECT c."objectId" AS id, c."postId" AS post_id, p."postTitle" AS post_title, c."commentText" AS text,
        COALESCE(c."isDeleted", false) AS deleted, COALESCE(c."flaggedInappropriate", false) AS hidden, c."createdAt" AS at
      FROM "ForumComment" c LEFT JOIN "ForumPost" p ON p."objectId" = c."postId"
      WHERE c."participantId" = ANY($1::text[]) ORDER BY c."createdAt"`, [accounts]),
  ]);

  const sessions = [];
  for (const v of visits) {
    let s = sessions[sessions.length - 1];
    if (!s || s.id !== v.session) {
      s = { id: v.session, startedAt: v.started_at, endedAt: v.ended_at, entries: [] };
      sessions.push(s);
    }
    s.entries.push(v.k === 'background'
      ? { background: true, at: v.ts === null ? null : new Date(v.ts * 1000), seconds: v.seconds }
      : { viewId: v.view_id, screen: v.name || (v.view_id === null ? '(unnamed)' : `#${v.view_id}`), at: v.ts === null ? null : new Date(v.ts * 1000), seconds: v.seconds });
  }

  const texts = await packTexts(productKey, [...new Set(answers.map((a) => a.pack_id))]);
  const completed = new Set(Array.isArray(device.completed_packs) ? device.completed_packs : []);
  const packs = [...texts.entries()].map(([packId, info]) => {
    const rows = answers.filter((a) => a.pack_id === packId);
    const given = [];
    for (const r of rows) {
      for (const [qid, value] of Object.entries(parsed(r.answers, {}))) {
        const q = info.questions.get(qid) || { text: qid };
        given.push({
          questionId: qid, column: q.column || null, question: q.text, answer: value, shown: q.model ? displayOf(q.model, value) : null,
          sectionId: r.section_id, at: r.at,
        });
      }
    }
    const started = given.some((g) => Array.isArray(g.answer) && g.answer.length > 0);
    return {
      packId, title: info.title, packType: info.packType || null,
      status: started && completed.has(packId) ? 'complete' : started ? 'partial' : 'dismissed',
      seconds: rows.reduce((s, r) => s + (r.duration || 0), 0), answers: given,
    };
  });

  const media = (r) => ({ ...r, url: mediaUrl(r.media), media: undefined });
  return {
    device: {
      devId: device.devId, model: device.model, locale: device.locale, timeZone: device.time_zone, os: device.os, bundleId: device.bundle_id,
      userId: device.user_id, carrier: device.carrier, sessionStarts: device.session_starts, lastSeen: device.last_seen, created: device.created,
    },
    attributes: parsed(device.attributes_json, device.attributes || {}),
    sessions,
    events: events.map((e) => ({ ...e, values: parsed(e.values, undefined) })),
    packs,
    uploads: uploads.map(media),
    recordings: recordings.map(media),
    intercepts: {
      shown: interceptShown,
      results: interceptResults.map(media),
      responses: interceptResponses.map((r) => ({ at: r.at, details: parsed(r.details, null) })),
    },
    reviews,
    errors,
    forum: { accounts: participants, posts, comments },
  };
}

const one = route(async (req, res) => {
  const product = await productOf(req);
  const rec = await record(product.key, checkDevId(req.params.devId));
  if (!rec) fail(404, 'unknown participant');
  res.json({ product, ...rec });
});

const exportOne = route(async (req, res) => {
  const product = await productOf(req);
  const devId = checkDevId(req.params.devId);
  const rec = await record(product.key, devId);
  if (!rec) fail(404, 'unknown participant');
  res.setHeader('Content-Type', 'application/json; charset=utf-8');
  res.setHeader('Content-Disposition', `attachment; filename="participant-${devId}.json"`);
  res.end(JSON.stringify({ product: product.key, exportedAt: new Date().toISOString(), ...rec }, null, 2));
});

/**
 * Erases a device as its own removeAllDB does (its forum records first, then everything else in
 * one transaction, and its credential). The body names the device again as confirmation.
 */
const erase = route(async (req, res) => {
  const product = await productOf(req, req.body);
  const devId = checkDevId(req.params.devId);
  if (!req.body || req.body.confirm !== devId) fail(400, '"confirm" must repeat the participant\'s device id');
  const known = await db.connection().oneOrNone('SELECT 1 AS one FROM "Device" WHERE "productKey" = $1 AND "devId" = $2', [product.key, devId]);
  if (!known) fail(404, 'unknown participant');
  // Loaded by Parse with the rest of Cloud Code already; required here for the same instances.
  const forumRecords = await require('../cloud/functions/forum').eraseDevice(product.key, devId);
  const records = await require('../cloud/functions/usage').eraseDevice(product.key, devId);
  await audit(req.who, 'participant.erase', product.key, devId, { records: records + forumRecords });
  res.json({ erased: devId, records: records + forumRecords });
});

module.exports = { list, one, exportOne, erase };
