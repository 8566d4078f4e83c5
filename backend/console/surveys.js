'use strict';
// Survey results, responses and exports. Figures are summed by PostgreSQL from the summary it keeps
// of the stored answers (summary.js); only the sums come back to this process.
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
const summary = require('./summary');

const { LABEL } = summary;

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
// "appVersion", which host apps report with logUserAttributes. Participants come from the summary
// kept up to date as answers arrive (summary.js). A query about one question's answers names its
// parameter (`question`): the stored answers that do not mention it are left out before any is
// parsed, and only such a query reads answers at all.
const chosen = (question) => `
WITH chosen AS (
  SELECT p.dev_id AS "devId", p.started, p.completed, p.answered_at, p.first_at, p.seconds, p.locale, p.app_version
  FROM vld_console_participant p
  WHERE p.product_key = $1 AND p.pack_id = $2
    AND ($3::timestamptz IS NULL OR p.answered_at >= $3::timestamptz) AND ($4::timestamptz IS NULL OR p.answered_at < $4::timestamptz)
    AND ($5::text IS NULL OR p.app_version = $5::text) AND ($6::text IS NULL OR p.locale = $6::text)
    AND ($7::text = 'all' OR ($7::text = 'complete' AND p.completed AND p.started) OR ($7::text = 'partial' AND p.started AND NOT p.completed))
)${question ? `, rows AS (
  SELECT a."devId", a."sectionId", a."answersJson"::jsonb AS answers, a."updatedAt"
  FROM "SurveyAnswer" a JOIN chosen c ON c."devId" = a."devId"
  WHERE a."productKey" = $1 AND a."packId" = $2 AND strpos(a."answersJson", '"' || ${question} || '"') > 0
), vals AS (
  SELECT r."devId", q.key AS qid, q.value AS val, r."updatedAt" AS at
  FROM rows r CROSS JOIN LATERAL jsonb_each(r.answers) q
  WHERE jsonb_typeof(q.value) = 'array' AND jsonb_array_length(q.value) > 0
)` : ''}`;

const params = (productKey, packId, f, ...more) => [productKey, packId, f.from, f.to, f.version, f.locale, f.status, ...more];

// The filters applied to the summed figures: over all days unless a date is chosen, then the
// days of the participants' last answers.
const CUBE_WHERE = `product_key = $1 AND pack_id = $2 AND total = ($3::timestamptz IS NULL AND $4::timestamptz IS NULL)
    AND ($3::timestamptz IS NULL OR (day <> '-infinity' AND day >= ($3::timestamptz AT TIME ZONE 'UTC')::date))
    AND ($4::timestamptz IS NULL OR (day <> '-infinity' AND day < ($4::timestamptz AT TIME ZONE 'UTC')::date))
    AND ($5::text IS NULL OR app_version = $5::text) AND ($6::text IS NULL OR locale = $6::text)
    AND ($7::text = 'all' OR ($7::text = 'complete' AND completed AND started) OR ($7::text = 'partial' AND started AND NOT completed))`;

const SQL = {
  figures: `SELECT metric, qid, label, sum(n)::float8 AS n, sum(s1) AS s1, sum(s2) AS s2, sum(n2)::float8 AS n2
    FROM vld_console_cube WHERE ${CUBE_WHERE}
    GROUP BY metric, qid, label HAVING sum(n) <> 0 OR sum(n2) <> 0`,
  open: `${chosen('$8')}, answered AS (
      SELECT v."devId", v.at, string_agg(${LABEL}, ' | ' ORDER BY e.pos) AS answer
      FROM vals v CROSS JOIN LATERAL jsonb_array_elements(v.val) WITH ORDINALITY AS e(x, pos)
      WHERE v.qid = $8 AND NOT (jsonb_typeof(e.x) = 'string' AND btrim(e.x #>> '{}') = '')
      GROUP BY v."devId", v.at
    )
    SELECT "devId", at, answer, count(*) OVER ()::int AS total FROM answered
    WHERE $9::text IS NULL OR answer ILIKE $9::text
    ORDER BY at DESC, "devId" LIMIT $10 OFFSET $11`,
  uploads: `${chosen('$8')}
    SELECT v."devId", v.at, u."objectId" AS id, u.media, u."mediaType" AS media_type, count(*) OVER ()::int AS total
    FROM vals v CROSS JOIN LATERAL jsonb_array_elements(v.val) AS e(x)
    JOIN "Upload" u ON u."productKey" = $1 AND u."devId" = v."devId" AND u."objectId" = (e.x #>> '{}')
    WHERE v.qid = $8 AND jsonb_typeof(e.x) = 'string'
    ORDER BY v.at DESC, u."sequence", u."objectId" LIMIT $9 OFFSET $10`,
  recordings: `${chosen('$8')}
    SELECT v."devId", v.at, v.val ->> 0 AS answer, r."objectId" AS id, r.media, r.type, r.duration, r.transcription,
           count(*) OVER ()::int AS total
    FROM vals v LEFT JOIN "Recording" r ON r."productKey" = $1 AND r."devId" = v."devId" AND r."objectId" = (v.val ->> 1)
    WHERE v.qid = $8
    ORDER BY v.at DESC, v."devId" LIMIT $9 OFFSET $10`,
  // The page in the summary's order of last answers; devices are read for its rows only.
  count: `${chosen()} SELECT count(*)::int AS n FROM chosen`,
  page: `${chosen()}, page AS (SELECT c.* FROM chosen c ORDER BY c.answered_at DESC NULLS LAST, c."devId" LIMIT $8 OFFSET $9)
    SELECT page.*, d."deviceModel" AS model FROM page
    LEFT JOIN LATERAL (SELECT "deviceModel" FROM "Device" WHERE "productKey" = $1 AND "devId" = page."devId" LIMIT 1) d ON true
    ORDER BY page.answered_at DESC NULLS LAST, page."devId"`,
  batch: `${chosen()}, batch AS (SELECT c.* FROM chosen c WHERE c."devId" > $8 ORDER BY c."devId" LIMIT $9)
    SELECT batch.*, d."deviceModel" AS model FROM batch
    LEFT JOIN LATERAL (SELECT "deviceModel" FROM "Device" WHERE "productKey" = $1 AND "devId" = batch."devId" LIMIT 1) d ON true
    ORDER BY batch."devId"`,
  answersOf: `SELECT "devId", "sectionId", "answersJson" AS answers FROM "SurveyAnswer"
    WHERE "productKey" = $1 AND "packId" = $2 AND "devId" = ANY($3::text[])`,
  answersIn: `SELECT "devId", "sectionId", "answersJson" AS answers FROM "SurveyAnswer"
    WHERE "productKey" = $1 AND "devId" > $3 AND "devId" <= $4 AND "packId" = $2`,
  filesIn: `SELECT "devId", "objectId" AS id, media FROM "Upload" WHERE "productKey" = $1 AND "devId" > $2 AND "devId" <= $3
    UNION ALL SELECT "devId", "objectId", media FROM "Recording" WHERE "productKey" = $1 AND "devId" > $2 AND "devId" <= $3 AND media IS NOT NULL`,
};

const AGE_BANDS = ['<18', '18–24', '25–34', '35–44', '45–54', '55–64', '65+'];

// ---- packs ----

const packs = route(async (req, res) => {
  const product = await productOf(req);
  await summary.fresh(product.key);
  const rows = await db.connection().any(`SELECT p."objectId" AS id, p.title, p."packType" AS "packType", COALESCE(p.role, 'task') AS role,
      COALESCE(p.active, false) AS active,
      (SELECT count(*)::int FROM vld_console_participant x WHERE x.product_key = $1 AND x.pack_id = p."objectId" AND x.answered_at IS NOT NULL) AS participants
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
  await summary.fresh(product.key, model.pack.id);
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

/** The middle of a distribution given as [value, count] pairs, as percentile_cont(0.5) takes it. */
function median(pairs) {
  const sorted = pairs.filter(([, n]) => n > 0).sort((a, b) => a[0] - b[0]);
  const total = sorted.reduce((sum, [, n]) => sum + n, 0);
  if (total === 0) return null;
  const at = (rank) => {
    let seen = 0;
    for (const [value, n] of sorted) {
      seen += n;
      if (rank < seen) return value;
    }
    return sorted[sorted.length - 1][0];
  };
  const pos = (total - 1) / 2;
  return at(Math.floor(pos)) + (pos - Math.floor(pos)) * (at(Math.ceil(pos)) - at(Math.floor(pos)));
}

/** The summed figures in the shapes the funnel and the cards read. */
function figuresOf(rows) {
  const of = (metric) => rows.filter((r) => r.metric === metric);
  const people = Object.fromEntries(of('people').map((r) => [r.label, r.n]));
  const [complete, partial, dismissed] = [people.complete || 0, people.partial || 0, people.dismissed || 0];
  const nps = new Map();
  for (const r of of('nps')) nps.set(`${r.qid}:${r.label}`, r.n);
  const ages = of('age').map((r) => ({ qid: r.qid, band: Number(r.label), n: r.n, mean: r.s1 / r.n }));
  for (const qid of new Set(ages.map((a) => a.qid))) {
    const bands = ages.filter((a) => a.qid === qid);
    const n = bands.reduce((sum, a) => sum + a.n, 0);
    ages.push({ qid, band: null, n, mean: bands.reduce((sum, a) => sum + a.mean * a.n, 0) / n });
  }
  const sections = new Map();
  for (const r of of('section')) sections.set(r.qid, { ...sections.get(r.qid), [r.label]: r.n });
  return {
    funnel: {
      offered: complete + partial + dismissed, started: complete + partial, completed: complete, dismissed, partial,
      median_seconds: median(of('seconds').map((r) => [r.s1 / r.n, r.n])),
    },
    sections,
    respondents: new Map(of('respondent').map((r) => [r.qid, r.n])),
    counted: {
      values: byQid(of('value').map((r) => ({ qid: r.qid, value: r.label, n: r.n, mean_position: r.n2 ? r.s1 / r.n2 : null }))),
      numeric: byQid(of('number').map((r) => ({
        qid: r.qid, n: r.n, mean: r.s1 / r.n,
        promoters: nps.get(`${r.qid}:promoter`) || 0, passives: nps.get(`${r.qid}:passive`) || 0, detractors: nps.get(`${r.qid}:detractor`) || 0,
      }))),
      ages: byQid(ages),
      sums: byQid(of('sum').map((r) => ({ qid: r.qid, prefix: r.label, n: r.n, mean: r.s1 / r.n, share: r.n2 ? r.s2 / r.n2 : null }))),
    },
  };
}

const results = route(async (req, res) => {
  const { product, pack, sections, questions } = await packOf(req);
  const f = filtersOf(req.query);
  const figures = figuresOf(await db.connection().any(SQL.figures, params(product.key, pack.id, f)));
  res.json({
    product,
    pack,
    filters: { ...f, from: req.query.from || null, to: req.query.to || null },
    funnel: figures.funnel,
    sections: sections.map((s) => ({ ...s, reached: 0, answered: 0, ...figures.sections.get(s.id) })),
    cards: cards(questions, figures.respondents, figures.counted),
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
async function answersOf(productKey, packId, devIds, range) {
  const out = new Map(devIds.map((d) => [d, {}]));
  if (devIds.length === 0) return out;
  const rows = range ? await db.connection().any(SQL.answersIn, [productKey, packId, ...range])
    : await db.connection().any(SQL.answersOf, [productKey, packId, devIds]);
  for (const r of rows) {
    if (!out.has(r.devId)) continue;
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
  const c = db.connection();
  const [count, rows] = await Promise.all([c.one(SQL.count, params(product.key, pack.id, f)), c.any(SQL.page, params(product.key, pack.id, f, limit, offset))]);
  const answers = await answersOf(product.key, pack.id, rows.map((r) => r.devId));
  const cols = columns(questions).filter((col) => col.part === 'answer');
  res.json({
    total: count.n,
    columns: cols.map((col) => ({ name: col.name, text: col.question.text })),
    rows: rows.map((r) => {
      const given = answers.get(r.devId);
      return { ...participantRow(r), answers: cols.map((col) => displayOf(col.question, given[col.question.id])) };
    }),
  });
});

const EXPORT_BATCH = 1000;

/**
 * Every chosen participant in batches, each with its answers and its uploaded and recorded files
 * ({id: console link}), without holding them all. Batches run in device id order, so that a batch's
 * answers and files are one range of an index each, and the next batch is read while this one is
 * written.
 */
async function* exported(product, pack, f) {
  const c = db.connection();
  const load = async (after) => {
    const rows = await c.any(SQL.batch, params(product.key, pack.id, f, after, EXPORT_BATCH));
    if (rows.length === 0) return null;
    const devIds = rows.map((r) => r.devId);
    const range = [after, devIds[devIds.length - 1]];
    const [answers, found] = await Promise.all([answersOf(product.key, pack.id, devIds, range), c.any(SQL.filesIn, [product.key, ...range])]);
    const files = new Map(devIds.map((d) => [d, {}]));
    for (const x of found) if (files.has(x.devId)) files.get(x.devId)[x.id] = mediaUrl(x.media);
    return { rows, answers, files, last: range[1] };
  };
  let next = load('');
  for (;;) {
    const batch = await next;
    if (!batch) return;
    next = batch.rows.length < EXPORT_BATCH ? Promise.resolve(null) : load(batch.last);
    // A download stopped halfway leaves this read unawaited; its failure is of no interest then.
    next.catch(() => {});
    for (const r of batch.rows) yield { row: r, answers: batch.answers.get(r.devId), files: batch.files.get(r.devId) };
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
