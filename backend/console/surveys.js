'use strict';
// Survey results, responses and exports. Figures are counted by PostgreSQL over the stored
// answers (SurveyAnswer.answersJson as jsonb); only the counts come back to this process.
//
// A participant of a pack is a device with answers to it or a completion of it:
//   started    it answered at least one question;
//   completed  it finished the pack (its completion is recorded) and answered something;
//   dismissed  the pack was closed (completion recorded) or left without a single answer;
//   partial    it answered something but has not finished.
// The backend keeps no record of a pack that was handed to a device and never opened, so
// "offered" counts the participants whose records show the pack.
const db = require('../cloud/lib/db');
const { fail, route, text, int, day, objectId, likePattern } = require('./http');
const { productOf, mediaUrl } = require('./catalogue');
const { loadPack, columns, codesOf, codeOf, displayOf } = require('./questions');

const STATUSES = ['all', 'complete', 'partial'];

/** The filters every view shares, from the query string. */
function filtersOf(query) {
  const status = text(query, 'status', { max: 16 }) || 'all';
  if (!STATUSES.includes(status)) fail(400, `"status" must be one of ${STATUSES.join(', ')}`);
  return {
    from: day(query, 'from'),
    to: day(query, 'to', { end: true }),
    version: text(query, 'version', { max: 64 }) || null,
    locale: text(query, 'locale', { max: 64 }) || null,
    status,
  };
}

// $1 product, $2 pack, $3 from, $4 to (exclusive), $5 app version, $6 locale, $7 status; later
// parameters belong to the query that follows. The app version is the device attribute
// "appVersion", which host apps report with logUserAttributes.
const CHOSEN = `
WITH rows AS (
  SELECT a."devId", a."sectionId", a."answersJson"::jsonb AS answers, a.duration, a."createdAt", a."updatedAt"
  FROM "SurveyAnswer" a WHERE a."productKey" = $1 AND a."packId" = $2
), agg AS (
  SELECT "devId", bool_or(answers <> '{}'::jsonb) AS started, max("updatedAt") AS answered_at, min("createdAt") AS first_at,
         sum(duration) AS seconds
  FROM rows GROUP BY "devId"
), people AS (
  SELECT d."devId", d."deviceModel" AS model, d.locale, d."userId" AS user_id,
         COALESCE(NULLIF(d."attributesJson", '')::jsonb, d.attributes, '{}'::jsonb) ->> 'appVersion' AS app_version,
         COALESCE(d."completedPacks", '[]'::jsonb) ? $2 AS completed,
         COALESCE(agg.started, false) AS started, agg.answered_at, agg.first_at, agg.seconds
  FROM "Device" d LEFT JOIN agg ON agg."devId" = d."devId"
  WHERE d."productKey" = $1 AND (agg."devId" IS NOT NULL OR COALESCE(d."completedPacks", '[]'::jsonb) ? $2)
), chosen AS (
  SELECT * FROM people p
  WHERE ($3::timestamptz IS NULL OR p.answered_at >= $3::timestamptz) AND ($4::timestamptz IS NULL OR p.answered_at < $4::timestamptz)
    AND ($5::text IS NULL OR p.app_version = $5::text) AND ($6::text IS NULL OR p.locale = $6::text)
    AND ($7::text = 'all' OR ($7::text = 'complete' AND p.completed AND p.started) OR ($7::text = 'partial' AND p.started AND NOT p.completed))
), vals AS (
  SELECT r."devId", q.key AS qid, q.value AS val, r."updatedAt" AS at
  FROM rows r JOIN chosen c ON c."devId" = r."devId" CROSS JOIN LATERAL jsonb_each(r.answers) q
  WHERE jsonb_typeof(q.value) = 'array' AND jsonb_array_length(q.value) > 0
)`;

const params = (productKey, packId, f, ...more) => [productKey, packId, f.from, f.to, f.version, f.locale, f.status, ...more];

// A JSON value as a number: numbers as they are, text that is a plain decimal number; else NULL.
const NUM = (x) => `(CASE WHEN jsonb_typeof(${x}) = 'number' THEN (${x})::numeric
  WHEN jsonb_typeof(${x}) = 'string' AND (${x} #>> '{}') ~ '^\\s*-?[0-9]{1,12}([.][0-9]{1,6})?\\s*$' THEN btrim(${x} #>> '{}')::numeric END)`;
// One answer element as the text it is counted under.
const LABEL = `(CASE jsonb_typeof(e.x) WHEN 'string' THEN e.x #>> '{}' WHEN 'number' THEN e.x #>> '{}'
  WHEN 'object' THEN concat_ws(', ', NULLIF(e.x ->> 'city', ''), NULLIF(e.x ->> 'state', ''), NULLIF(e.x ->> 'country', ''))
  ELSE e.x::text END)`;

const SQL = {
  funnel: `${CHOSEN}
    SELECT count(*)::int AS offered, count(*) FILTER (WHERE started)::int AS started,
           count(*) FILTER (WHERE started AND completed)::int AS completed,
           count(*) FILTER (WHERE NOT started)::int AS dismissed,
           count(*) FILTER (WHERE started AND NOT completed)::int AS partial,
           percentile_cont(0.5) WITHIN GROUP (ORDER BY seconds) FILTER (WHERE started AND completed AND seconds IS NOT NULL) AS median_seconds
    FROM chosen`,
  sections: `${CHOSEN}
    SELECT r."sectionId" AS id, count(DISTINCT r."devId")::int AS reached,
           count(DISTINCT r."devId") FILTER (WHERE r.answers <> '{}'::jsonb)::int AS answered
    FROM rows r JOIN chosen c ON c."devId" = r."devId" GROUP BY r."sectionId"`,
  respondents: `${CHOSEN} SELECT qid, count(DISTINCT "devId")::int AS n FROM vals GROUP BY qid`,
  values: `${CHOSEN}
    SELECT v.qid, ${LABEL} AS value, count(DISTINCT v."devId")::int AS n, avg(e.pos)::float8 AS mean_position
    FROM vals v CROSS JOIN LATERAL jsonb_array_elements(v.val) WITH ORDINALITY AS e(x, pos)
    WHERE v.qid = ANY($8::text[]) AND NOT (jsonb_typeof(e.x) = 'string' AND btrim(e.x #>> '{}') = '')
    GROUP BY 1, 2`,
  numeric: `${CHOSEN}
    SELECT qid, count(*)::int AS n, avg(x)::float8 AS mean,
           count(*) FILTER (WHERE x >= 9)::int AS promoters, count(*) FILTER (WHERE x >= 7 AND x < 9)::int AS passives,
           count(*) FILTER (WHERE x < 7)::int AS detractors
    FROM (SELECT v.qid, ${NUM('v.val -> 0')} AS x FROM vals v WHERE v.qid = ANY($8::text[])) t
    WHERE x IS NOT NULL GROUP BY qid`,
  ages: `${CHOSEN}
    SELECT qid, CASE WHEN years < 18 THEN 0 WHEN years < 25 THEN 1 WHEN years < 35 THEN 2 WHEN years < 45 THEN 3
                     WHEN years < 55 THEN 4 WHEN years < 65 THEN 5 ELSE 6 END AS band,
           count(*)::int AS n, avg(years)::float8 AS mean
    FROM (SELECT v.qid, CASE WHEN jsonb_typeof(v.val -> 0) = 'number' AND (v.val -> 0)::numeric BETWEEN -5e9 AND 5e9
                 THEN date_part('year', age(v.at, to_timestamp((v.val -> 0)::numeric::float8))) END AS years
          FROM vals v WHERE v.qid = ANY($8::text[])) t
    WHERE years IS NOT NULL AND years >= 0 AND years < 130 GROUP BY GROUPING SETS ((qid, band), (qid))`,
  sums: `${CHOSEN}
    SELECT v.qid, e.x ->> 'prefix' AS prefix, count(*)::int AS n, avg(nn.num)::float8 AS mean,
           avg(nn.num / NULLIF(t.total, 0))::float8 AS share
    FROM vals v
    CROSS JOIN LATERAL (SELECT sum(${NUM("el -> 'value'")}) AS total FROM jsonb_array_elements(v.val) el
                        WHERE jsonb_typeof(el) = 'object') t
    CROSS JOIN LATERAL jsonb_array_elements(v.val) AS e(x)
    CROSS JOIN LATERAL (SELECT CASE WHEN jsonb_typeof(e.x) = 'object' THEN ${NUM("e.x -> 'value'")} END AS num) nn
    WHERE v.qid = ANY($8::text[]) AND nn.num IS NOT NULL
    GROUP BY 1, 2`,
  open: `${CHOSEN}, answered AS (
      SELECT v."devId", v.at, string_agg(${LABEL}, ' | ' ORDER BY e.pos) AS answer
      FROM vals v CROSS JOIN LATERAL jsonb_array_elements(v.val) WITH ORDINALITY AS e(x, pos)
      WHERE v.qid = $8 AND NOT (jsonb_typeof(e.x) = 'string' AND btrim(e.x #>> '{}') = '')
      GROUP BY v."devId", v.at
    )
    SELECT "devId", at, answer, count(*) OVER ()::int AS total FROM answered
    WHERE $9::text IS NULL OR answer ILIKE $9::text
    ORDER BY at DESC, "devId" LIMIT $10 OFFSET $11`,
  uploads: `${CHOSEN}
    SELECT v."devId", v.at, u."objectId" AS id, u.media, u."mediaType" AS media_type, count(*) OVER ()::int AS total
    FROM vals v CROSS JOIN LATERAL jsonb_array_elements(v.val) AS e(x)
    JOIN "Upload" u ON u."productKey" = $1 AND u."devId" = v."devId" AND u."objectId" = (e.x #>> '{}')
    WHERE v.qid = $8 AND jsonb_typeof(e.x) = 'string'
    ORDER BY v.at DESC, u."sequence", u."objectId" LIMIT $9 OFFSET $10`,
  recordings: `${CHOSEN}
    SELECT v."devId", v.at, v.val ->> 0 AS answer, r."objectId" AS id, r.media, r.type, r.duration, r.transcription,
           count(*) OVER ()::int AS total
    FROM vals v LEFT JOIN "Recording" r ON r."productKey" = $1 AND r."devId" = v."devId" AND r."objectId" = (v.val ->> 1)
    WHERE v.qid = $8
    ORDER BY v.at DESC, v."devId" LIMIT $9 OFFSET $10`,
  page: `${CHOSEN}
    SELECT c.*, count(*) OVER ()::int AS total FROM chosen c
    ORDER BY c.answered_at DESC NULLS LAST, c."devId" LIMIT $8 OFFSET $9`,
  batch: `${CHOSEN}
    SELECT c.* FROM chosen c WHERE c."devId" > $8 ORDER BY c."devId" LIMIT $9`,
  answersOf: `SELECT "devId", "sectionId", "answersJson" AS answers FROM "SurveyAnswer"
    WHERE "productKey" = $1 AND "packId" = $2 AND "devId" = ANY($3::text[])`,
  filesOf: `SELECT "devId", "objectId" AS id, media FROM "Upload" WHERE "productKey" = $1 AND "devId" = ANY($2::text[])
    UNION ALL SELECT "devId", "objectId", media FROM "Recording" WHERE "productKey" = $1 AND "devId" = ANY($2::text[]) AND media IS NOT NULL`,
};

const AGE_BANDS = ['<18', '18–24', '25–34', '35–44', '45–54', '55–64', '65+'];

// ---- packs ----

const packs = route(async (req, res) => {
  const product = await productOf(req);
  const rows = await db.connection().any(`SELECT p."objectId" AS id, p.title, p."packType" AS "packType", COALESCE(p.role, 'task') AS role,
      COALESCE(p.active, false) AS active,
      (SELECT count(DISTINCT a."devId")::int FROM "SurveyAnswer" a WHERE a."productKey" = $1 AND a."packId" = p."objectId") AS participants
    FROM "SurveyPack" p WHERE p."productKey" = $1 ORDER BY p."order", p.title`, [product.key]);
  // What the locale and app version filters offer: the values the product's devices have.
  const values = await db.connection().one(`SELECT
      COALESCE(array_agg(DISTINCT locale ORDER BY locale) FILTER (WHERE locale IS NOT NULL AND locale <> ''), '{}') AS locales,
      COALESCE(array_agg(DISTINCT version ORDER BY version) FILTER (WHERE version IS NOT NULL AND version <> ''), '{}') AS versions
    FROM (SELECT locale, COALESCE(NULLIF("attributesJson", '')::jsonb, attributes, '{}'::jsonb) ->> 'appVersion' AS version
          FROM "Device" WHERE "productKey" = $1) d`, [product.key]);
  res.json({ product, packs: rows, locales: values.locales, versions: values.versions });
});

async function packOf(req) {
  const product = await productOf(req);
  const model = await loadPack(product.key, objectId(req.params.packId, 'survey pack'));
  return { product, ...model };
}

function byQid(rows) {
  const out = new Map();
  for (const r of rows) {
    if (!out.has(r.qid)) out.set(r.qid, []);
    out.get(r.qid).push(r);
  }
  return out;
}

const ids = (questions, kinds) => questions.filter((q) => kinds.includes(q.kind)).map((q) => q.id);

/** One card's figures from the counted rows. */
function card(q, n, counted) {
  const c = { id: q.id, kind: q.kind, type: q.type, text: q.text, sectionId: q.sectionId, sectionTitle: q.sectionTitle, respondents: n };
  const values = counted.values.get(q.id) || [];
  const countOf = (value) => (values.find((v) => v.value === String(value)) || { n: 0 }).n;
  if (q.kind === 'choice') {
    const known = new Set(q.choices.map((ch) => ch.value));
    c.multiple = !!q.multiple;
    c.bars = q.choices.map((ch) => ({ label: ch.label, image: ch.image || null, n: countOf(ch.value) }));
    if (q.none !== undefined) { known.add(q.none); c.bars.push({ label: q.none, n: countOf(q.none), none: true }); }
    const others = values.filter((v) => !known.has(v.value)).sort((a, b) => b.n - a.n || a.value.localeCompare(b.value));
    if (q.other || others.length) {
      c.bars.push({ label: 'Other', n: others.reduce((s, v) => s + v.n, 0), other: true });
      c.otherTexts = others.slice(0, 50).map((v) => ({ text: v.value, n: v.n }));
    }
  } else if (q.kind === 'likert' || q.kind === 'grid') {
    c.labels = q.labels;
    c.counts = q.labels.map((l) => countOf(l));
  } else if (q.kind === 'scale' || q.kind === 'rating') {
    const stats = counted.numeric.get(q.id);
    c.values = q.values;
    c.labels = q.labels;
    c.counts = q.values.map((v) => countOf(v));
    c.mean = stats ? stats[0].mean : null;
    if (q.nps) {
      const s = stats ? stats[0] : { n: 0, promoters: 0, passives: 0, detractors: 0 };
      c.nps = {
        promoters: s.promoters, passives: s.passives, detractors: s.detractors,
        score: s.n ? Math.round(((s.promoters - s.detractors) * 100) / s.n) : null,
      };
    }
  } else if (q.kind === 'rank') {
    c.ranks = q.choices.map((ch) => {
      const v = values.find((x) => x.value === ch.value);
      return { label: ch.label, image: ch.image || null, ranked: v ? v.n : 0, meanPosition: v ? v.mean_position : null };
    });
  } else if (q.kind === 'sum') {
    const rows = counted.sums.get(q.id) || [];
    c.total = q.total === undefined ? null : q.total;
    c.parts = q.prefixes.map((p) => {
      const r = rows.find((x) => x.prefix === p);
      return { label: p, mean: r ? r.mean : null, share: r ? r.share : null, n: r ? r.n : 0 };
    });
  } else if (q.kind === 'age') {
    const rows = counted.ages.get(q.id) || [];
    c.bands = AGE_BANDS.map((label, i) => ({ label, n: (rows.find((r) => r.band === i) || { n: 0 }).n }));
    const all = rows.find((r) => r.band === null);
    c.mean = all ? all.mean : null;
  } else if (q.kind === 'place') {
    c.places = [...values].sort((a, b) => b.n - a.n || a.value.localeCompare(b.value)).slice(0, 20).map((v) => ({ label: v.value, n: v.n }));
  }
  return c;
}

/** Cards in the pack's order; the rows of a grid become one card with a bar per row. */
function cards(questions, respondents, counted) {
  const out = [];
  for (const q of questions) {
    const one = card(q, respondents.get(q.id) || 0, counted);
    const last = out[out.length - 1];
    if (q.kind === 'grid' && last && last.kind === 'grid' && last.group === q.group) {
      last.rows.push(one);
      last.respondents = Math.max(last.respondents, one.respondents);
      continue;
    }
    if (q.kind === 'grid') {
      out.push({ id: q.id, kind: 'grid', group: q.group, text: q.text, sectionId: q.sectionId, sectionTitle: q.sectionTitle,
        labels: q.labels, respondents: one.respondents, rows: [one] });
    } else out.push(one);
  }
  for (const c of out) delete c.group;
  return out;
}

const results = route(async (req, res) => {
  const { product, pack, sections, questions } = await packOf(req);
  const f = filtersOf(req.query);
  const c = db.connection();
  const p = (...more) => params(product.key, pack.id, f, ...more);
  const [funnel, reached, respondents, values, numeric, ages, sums] = await Promise.all([
    c.one(SQL.funnel, p()),
    c.any(SQL.sections, p()),
    c.any(SQL.respondents, p()),
    c.any(SQL.values, p(ids(questions, ['choice', 'likert', 'grid', 'scale', 'rating', 'rank', 'place']))),
    c.any(SQL.numeric, p(ids(questions, ['scale', 'rating']))),
    c.any(SQL.ages, p(ids(questions, ['age']))),
    c.any(SQL.sums, p(ids(questions, ['sum']))),
  ]);
  const counted = { values: byQid(values), numeric: byQid(numeric), ages: byQid(ages), sums: byQid(sums) };
  const reachedBy = new Map(reached.map((r) => [r.id, r]));
  res.json({
    product,
    pack,
    filters: { ...f, from: req.query.from || null, to: req.query.to || null },
    funnel: { ...funnel, median_seconds: funnel.median_seconds === null ? null : Number(funnel.median_seconds) },
    sections: sections.map((s) => ({ ...s, reached: (reachedBy.get(s.id) || { reached: 0 }).reached, answered: (reachedBy.get(s.id) || { answered: 0 }).answered })),
    cards: cards(questions, new Map(respondents.map((r) => [r.qid, r.n])), counted),
  });
});

function questionOf(questions, req, kinds) {
  const q = questions.find((x) => x.id === req.query.question);
  if (!q || !kinds.includes(q.kind)) fail(404, 'unknown question');
  return q;
}

const openAnswers = route(async (req, res) => {
  const { product, pack, questions } = await packOf(req);
  const q = questionOf(questions, req, ['open', 'place', 'choice']);
  const f = filtersOf(req.query);
  const search = text(req.query, 'q', { max: 200 });
  const limit = int(req.query, 'limit', { min: 1, max: 200, fallback: 20 });
  const offset = int(req.query, 'offset', { min: 0, max: 1e7, fallback: 0 });
  const rows = await db.connection().any(SQL.open, params(product.key, pack.id, f, q.id, search ? likePattern(search) : null, limit, offset));
  res.json({ total: rows.length ? rows[0].total : 0, answers: rows.map((r) => ({ devId: r.devId, at: r.at, text: r.answer })) });
});

const gallery = route(async (req, res) => {
  const { product, pack, questions } = await packOf(req);
  const q = questionOf(questions, req, ['upload', 'recording']);
  const f = filtersOf(req.query);
  const limit = int(req.query, 'limit', { min: 1, max: 100, fallback: 12 });
  const offset = int(req.query, 'offset', { min: 0, max: 1e7, fallback: 0 });
  const c = db.connection();
  if (q.kind === 'upload') {
    const rows = await c.any(SQL.uploads, params(product.key, pack.id, f, q.id, limit, offset));
    return res.json({ total: rows.length ? rows[0].total : 0, items: rows.map((r) => ({ devId: r.devId, at: r.at, id: r.id, mediaType: r.media_type, url: mediaUrl(r.media) })) });
  }
  const rows = await c.any(SQL.recordings, params(product.key, pack.id, f, q.id, limit, offset));
  return res.json({
    total: rows.length ? rows[0].total : 0,
    items: rows.map((r) => ({
      devId: r.devId, at: r.at, id: r.id, type: r.type || q.type, duration: r.duration, url: mediaUrl(r.media),
      transcription: r.transcription || r.answer || '',
    })),
  });
});

// ---- responses and exports ----

function statusOf(row) {
  if (row.started && row.completed) return 'complete';
  return row.started ? 'partial' : 'dismissed';
}

/** Answers of these participants, merged over the pack's sections: {devId: {questionId: answer}}. */
async function answersOf(productKey, packId, devIds) {
  const out = new Map(devIds.map((d) => [d, {}]));
  if (devIds.length === 0) return out;
  for (const r of await db.connection().any(SQL.answersOf, [productKey, packId, devIds])) {
    let parsed = {};
    try { parsed = JSON.parse(r.answers || '{}'); } catch (e) { /* kept as none */ }
    Object.assign(out.get(r.devId), parsed);
  }
  return out;
}

function participantRow(r) {
  return {
    devId: r.devId, status: statusOf(r), answeredAt: r.answered_at, startedAt: r.first_at, seconds: r.seconds === null ? null : Number(r.seconds),
    model: r.model || '', locale: r.locale || '', appVersion: r.app_version || '',
  };
}

const responses = route(async (req, res) => {
  const { product, pack, questions } = await packOf(req);
  const f = filtersOf(req.query);
  const limit = int(req.query, 'limit', { min: 1, max: 200, fallback: 50 });
  const offset = int(req.query, 'offset', { min: 0, max: 1e7, fallback: 0 });
  const rows = await db.connection().any(SQL.page, params(product.key, pack.id, f, limit, offset));
  const answers = await answersOf(product.key, pack.id, rows.map((r) => r.devId));
  const cols = columns(questions).filter((col) => col.part === 'answer');
  res.json({
    total: rows.length ? rows[0].total : 0,
    columns: cols.map((col) => ({ name: col.name, text: col.question.text })),
    rows: rows.map((r) => {
      const given = answers.get(r.devId);
      return { ...participantRow(r), answers: cols.map((col) => displayOf(col.question, given[col.question.id])) };
    }),
  });
});

const EXPORT_BATCH = 500;

/**
 * Every chosen participant in batches, each with its answers and its uploaded and recorded files
 * ({id: console link}), without holding them all.
 */
async function* exported(product, pack, f) {
  let after = '';
  for (;;) {
    const rows = await db.connection().any(SQL.batch, params(product.key, pack.id, f, after, EXPORT_BATCH));
    if (rows.length === 0) return;
    const devIds = rows.map((r) => r.devId);
    const answers = await answersOf(product.key, pack.id, devIds);
    const files = new Map(devIds.map((d) => [d, {}]));
    for (const x of await db.connection().any(SQL.filesOf, [product.key, devIds])) files.get(x.devId)[x.id] = mediaUrl(x.media);
    for (const r of rows) yield { row: r, answers: answers.get(r.devId), files: files.get(r.devId) };
    if (rows.length < EXPORT_BATCH) return;
    after = rows[rows.length - 1].devId;
  }
}

// Texts from devices may start like a spreadsheet formula; such a cell is written as text.
function csvCell(value) {
  let s = value === null || value === undefined ? '' : String(value);
  if (/^[=+\-@\t\r]/.test(s) && !/^-?\d+(\.\d+)?(;-?\d+(\.\d+)?)*$/.test(s)) s = `'${s}`;
  return /[",\r\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

const csvLine = (cells) => `${cells.map(csvCell).join(',')}\r\n`;

function download(res, name, type) {
  res.setHeader('Content-Type', type);
  res.setHeader('Content-Disposition', `attachment; filename="${name}"`);
}

const fileBase = (pack) => `pack-${pack.id}`;

const exportCsv = route(async (req, res) => {
  const { product, pack, questions } = await packOf(req);
  const f = filtersOf(req.query);
  const cols = columns(questions);
  download(res, `${fileBase(pack)}.csv`, 'text/csv; charset=utf-8');
  res.write(csvLine(['participant', 'status', 'answered_at', 'locale', 'app_version', 'model', ...cols.map((col) => col.name)]));
  for await (const { row, answers } of exported(product, pack, f)) {
    const p = participantRow(row);
    res.write(csvLine([p.devId, p.status, p.answeredAt ? p.answeredAt.toISOString() : '', p.locale, p.appVersion, p.model,
      ...cols.map((col) => codeOf(col, answers[col.question.id]))]));
  }
  res.end();
});

function codebook(questions) {
  return columns(questions).map((col) => ({
    column: col.name, questionId: col.question.id, question: col.question.text, section: col.question.sectionTitle,
    type: col.question.type, codes: codesOf(col),
  }));
}

const codebookCsv = route(async (req, res) => {
  const { pack, questions } = await packOf(req);
  download(res, `${fileBase(pack)}-codebook.csv`, 'text/csv; charset=utf-8');
  let out = csvLine(['column', 'question_id', 'question', 'section', 'type', 'codes']);
  for (const e of codebook(questions)) out += csvLine([e.column, e.questionId, e.question, e.section, e.type, e.codes]);
  res.end(out);
});

const exportJson = route(async (req, res) => {
  const { product, pack, questions } = await packOf(req);
  const f = filtersOf(req.query);
  download(res, `${fileBase(pack)}.json`, 'application/json; charset=utf-8');
  res.write(`{"product":${JSON.stringify(product.key)},"pack":${JSON.stringify({ id: pack.id, title: pack.title, packType: pack.packType })},`);
  res.write(`"codebook":${JSON.stringify(codebook(questions))},"participants":[`);
  let first = true;
  for await (const { row, answers, files } of exported(product, pack, f)) {
    res.write(`${first ? '' : ','}${JSON.stringify({ ...participantRow(row), answers, files })}`);
    first = false;
  }
  res.end(']}');
});

module.exports = { packs, results, openAnswers, gallery, responses, exportCsv, codebookCsv, exportJson, filtersOf, statusOf };
