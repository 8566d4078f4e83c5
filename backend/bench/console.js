'use strict';
// The research console's heaviest reads on a large pack: RESPONSES participants of one survey
// pack (the seeded four-section pack, imported through the console into a product of its own and
// answered straight into the database in the stored shape), then the loopback time of the survey
// results API and of the response table's API (first page and a deep page), p50 and p99 over
// CALLS sequential calls each, and the rows per second of the CSV export.
// Usage: node bench/console.js [responses] [calls] [--keep] [--reuse]   (the backend must be running and seeded)
// The product and its records are removed at the end unless --keep is given; --reuse measures a
// product kept by an earlier run with as many responses instead of making it again.
const crypto = require('node:crypto');
const config = require('../config');
const db = require('../cloud/lib/db');
const content = require('../cloud/seed/content');
const { percentile } = require('./common');
const { fromSeed } = require('../console/packfile');
const summary = require('../console/summary');

const args = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const RESPONSES = Number(args[0] || 100000);
const CALLS = Number(args[1] || 40);
const KEEP = process.argv.includes('--keep');
const REUSE = process.argv.includes('--reuse');
const PRODUCT = 'vld-bench-console';
const ROOT = `http://127.0.0.1:${config.port}`;
const GOAL_MS = 300;
// Answer variants per section; a participant takes one by its number.
const VARIANTS = 97;

// ---- a console session ----

async function signIn() {
  const res = await fetch(`${ROOT}/console/api/login`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'console-operator', password: config.readSecret('console-operator.password') }),
  });
  if (res.status !== 200) throw new Error(`sign-in: ${res.status} ${await res.text()}`);
  const cookie = /vld_console=[^;]+/.exec(res.headers.get('set-cookie'))[0];
  const me = await (await fetch(`${ROOT}/console/api/me`, { headers: { Cookie: cookie } })).json();
  return { cookie, csrf: me.csrf };
}

async function get(session, path) {
  const res = await fetch(`${ROOT}/console/api/${path}`, { headers: { Cookie: session.cookie } });
  const body = await res.text();
  if (res.status !== 200) throw new Error(`${path}: ${res.status} ${body.slice(0, 200)}`);
  return body;
}

// ---- the product and its answers ----

/** The product with all its records; its summary goes with them rather than being worked out again. */
async function removeProduct() {
  await db.tx(async (t) => {
    const packs = (await t.any('SELECT "objectId" FROM "SurveyPack" WHERE "productKey" = $1', [PRODUCT])).map((r) => r.objectId);
    for (const table of ['Device', 'SurveyAnswer']) await t.none(`DELETE FROM "${table}" WHERE "productKey" = $1`, [PRODUCT]);
    for (const table of ['SurveySection', 'SurveyQuestions', 'SurveyAssets', 'SurveyImageAssets']) {
      await t.none(`DELETE FROM "${table}" WHERE "packId" = ANY($1)`, [packs]);
    }
    await t.none('DELETE FROM "SurveyPack" WHERE "productKey" = $1', [PRODUCT]);
    await t.none('DELETE FROM "Product" WHERE "productKey" = $1', [PRODUCT]);
    await summary.forgetProduct(t, PRODUCT);
  });
}

/** One answer of each question type, varied by n, in the shapes the SDK sends. */
function answer(q, n, uploads) {
  const pick = (list) => list[n % list.length];
  const rule = (k) => q[k] || {};
  switch (q.questionType) {
    case 'multipleChoice': {
      const texts = q.choices.map((c) => (typeof c === 'string' ? c : c.text));
      return rule('multipleChoiceRule').allowMultipleSelection ? texts.filter((_, i) => (n >> i) & 1).concat(n % 11 === 0 ? ['Same-day delivery'] : []) : [pick(texts)];
    }
    case 'range': return [(n * 7) % (rule('rangeRule').scale || 10) + (rule('rangeRule').isZeroScale ? 0 : 1)];
    case 'likert': return [pick(rule('rangeRule').labels)];
    case 'smiley': case 'star': return [1 + (n % 5)];
    case 'grid': return [pick(rule('gridRule').labels)];
    case 'rankOrder': return n % 2 ? ['Quality', 'Price', 'Speed'] : ['Price', 'Service'];
    case 'ABtesting': return [pick(q.ABTestingAssets)];
    case 'imageRankOrder': return n % 2 ? [...q.choices].reverse() : q.choices;
    case 'openEnd': return rule('openEndRule').isShortForm ? ['quick', pick(['friendly', 'cheap', 'slow']), 'fine'] : [`Answer number ${n}: ${pick(['faster delivery', 'lower prices', 'more sizes'])}`];
    case 'fillBlank': return rule('fillBlankRule').prefixes.map((prefix, i) => ({ prefix, value: [50, 30, 20][(i + n) % 3] }));
    case 'age': return [Date.UTC(1950 + (n % 55), n % 12, 1) / 1000];
    case 'location': return [pick([{ city: 'Leeds', country: 'United Kingdom' }, { city: 'Lyon', country: 'France' }, { city: 'Berlin', state: 'Berlin', country: 'Germany' }])];
    case 'imageUpload': return [pick(uploads)];
    case 'voice': return [`(Transcription) My order ${n} came on time (12 sec)`, 'none', 12];
    default: return null;
  }
}

/**
 * RESPONSES participants: most complete the pack, some stop after the first or second section,
 * some close it at once. Devices and answers are written with SQL from a few hundred answer
 * variants per section, in the stored shape (answers as JSON text, one row per device and section).
 */
async function generate(packId) {
  const c = db.connection();
  const sections = await c.any('SELECT "objectId" AS id, "sectionLayout" AS layout FROM "SurveySection" WHERE "packId" = $1 ORDER BY "order"', [packId]);
  const questions = new Map((await c.any('SELECT "objectId" AS id, "contentJson" AS content FROM "SurveyQuestions" WHERE "packId" = $1', [packId]))
    .map((r) => [r.id, JSON.parse(r.content)]));
  const uploads = Array.from({ length: 5 }, () => crypto.randomBytes(5).toString('hex'));
  const variants = sections.map((s) => Array.from({ length: VARIANTS }, (_, n) => {
    const out = {};
    for (const e of s.layout) {
      for (const qid of e.question ? [e.question] : e.grids || []) {
        const a = answer(questions.get(qid), n * 13 + qid.charCodeAt(0), uploads);
        if (a && a.length) out[qid] = a;
      }
    }
    return JSON.stringify(out);
  }));
  const ids = sections.map((s) => s.id);
  await c.tx(async (t) => {
    // Devices: i = 1..RESPONSES; i % 20: 0 dismissed, 1-2 first section only, 3-5 two sections, else complete.
    await t.none(`INSERT INTO "Device" ("objectId", "createdAt", "updatedAt", "productKey", "devId", "clientKey", locale, "deviceModel", os,
        "attributesJson", "completedPacks", "sessionStarts")
      SELECT substr(md5('bd' || i), 1, 12), now() - make_interval(secs => i * 50), now(), $1, md5('bench-device-' || i), 'vld-demo-client',
        (ARRAY['en_GB', 'de_DE', 'fr_FR', 'en_US', 'es_ES'])[1 + i % 5], (ARRAY['iPhone14,2', 'Pixel 8', 'SM-S911B'])[1 + i % 3], 'ios',
        json_build_object('appVersion', (ARRAY['2.3.1', '2.4.0', '2.5.0'])[1 + (i / 7) % 3])::text,
        CASE WHEN i % 20 = 0 OR i % 20 > 5 THEN jsonb_build_array($2::text) ELSE '[]'::jsonb END, 1
      FROM generate_series(1, $3::int) i`, [PRODUCT, packId, RESPONSES]);
    // Section k is sent by the devices that got that far (the dismissed send the first, empty), all
    // in one statement, so that the summary's trigger works out each participant once.
    const reach = (k) => ['true', 'i % 20 > 2'][k] || 'i % 20 > 5';
    const sent = ids.map((sectionId, k) => `SELECT substr(md5('ba' || ${k} || '-' || i), 1, 12) AS id, md5('bench-device-' || i) AS dev,
        '${sectionId}' AS section, i, now() - make_interval(secs => i * 50 - ${k * 40}) AS at,
        CASE WHEN i % 20 = 0 THEN '{}' ELSE ($3::text[])[${k * VARIANTS} + 1 + (i * 31 + ${k}) % ${VARIANTS}] END AS answers
      FROM generate_series(1, $4::int) i WHERE ${reach(k)}`);
    await t.none(`INSERT INTO "SurveyAnswer" ("objectId", "createdAt", "updatedAt", "productKey", "devId", "packId", "sectionId", "packType",
        "answersJson", duration, channel)
      SELECT id, at, at, $1, dev, $2, section, 'survey', answers, 20 + i % 90, 'full' FROM (${sent.join(' UNION ALL ')}) s`,
    [PRODUCT, packId, variants.flat(), RESPONSES]);
  });
  await c.none('ANALYZE "Device"');
  await c.none('ANALYZE "SurveyAnswer"');
}

// ---- measuring ----

async function timed(session, path, calls) {
  await get(session, path);
  const times = [];
  for (let i = 0; i < calls; i++) {
    const t0 = process.hrtime.bigint();
    await get(session, path);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  return { p50: percentile(times, 50), p99: percentile(times, 99) };
}

/** The pack of a product kept by an earlier run with RESPONSES participants, if there is one. */
async function kept() {
  const row = await db.connection().oneOrNone(`SELECT p."objectId" AS id, (SELECT count(*)::int FROM "Device" d WHERE d."productKey" = $1) AS devices
    FROM "SurveyPack" p WHERE p."productKey" = $1`, [PRODUCT]);
  return row && row.devices === RESPONSES ? row.id : null;
}

async function main() {
  const started = Date.now();
  const reused = REUSE ? await kept() : null;
  const session = await signIn();
  const packId = reused || await makeProduct(session);
  if (reused) console.log(`measuring the kept product's ${RESPONSES.toLocaleString('en-GB')} participants`);
  return measure(session, packId, started);
}

async function makeProduct(session) {
  await removeProduct();
  await db.connection().none(`INSERT INTO "Product" ("objectId", "createdAt", "updatedAt", "productKey", "clientKey", name, killed, "offerSurveys",
      "offerIntercepts", "viewVer", "screenVer") VALUES ($1, now(), now(), $2, 'vld-demo-client', 'Console benchmark', false, false, false, 0, 0)`,
  [db.newObjectId(), PRODUCT]);
  const imported = await fetch(`${ROOT}/console/api/packs/import`, {
    method: 'POST', headers: { 'Content-Type': 'application/json', Cookie: session.cookie, 'X-Console-CSRF': session.csrf },
    body: JSON.stringify({ product: PRODUCT, file: JSON.stringify({ ...fromSeed(content.packs.find((p) => p.key === 'full')), title: 'Shopping experience (benchmark)' }) }),
  });
  if (imported.status !== 200) throw new Error(`import: ${imported.status} ${await imported.text()}`);
  const packId = (await imported.json()).id;
  const t0 = Date.now();
  await generate(packId);
  const answers = await db.connection().one('SELECT count(*)::int AS n FROM "SurveyAnswer" WHERE "productKey" = $1', [PRODUCT]);
  console.log(`generated ${RESPONSES.toLocaleString('en-GB')} participants (${answers.n.toLocaleString('en-GB')} section answers) in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
  // What the server processes would work through in the background, at once.
  const s0 = Date.now();
  await summary.fresh(PRODUCT, packId);
  console.log(`summary of them worked out in ${((Date.now() - s0) / 1000).toFixed(1)} s`);
  return packId;
}

async function measure(session, packId, started) {
  const q = `product=${PRODUCT}`;
  const rows = [
    ['results', `packs/${packId}/results?${q}`],
    ['results, locale filter', `packs/${packId}/results?${q}&locale=de_DE`],
    ['responses, first page', `packs/${packId}/responses?${q}&limit=50`],
    ['responses, page at 50,000', `packs/${packId}/responses?${q}&limit=50&offset=50000`],
  ];
  for (const [name, path] of rows) {
    const r = await timed(session, path, CALLS);
    const over = r.p99 > GOAL_MS;
    console.log(`${name.padEnd(28)} p50 ${r.p50.toFixed(0).padStart(5)} ms   p99 ${r.p99.toFixed(0).padStart(5)} ms${over ? `   (goal: under ${GOAL_MS} ms)` : ''}`);
  }
  const e0 = process.hrtime.bigint();
  const csv = await get(session, `packs/${packId}/export.csv?${q}`);
  const seconds = Number(process.hrtime.bigint() - e0) / 1e9;
  const lines = csv.split('\r\n').length - 2;
  console.log(`CSV export                   ${lines.toLocaleString('en-GB')} rows in ${seconds.toFixed(1)} s: ${Math.round(lines / seconds).toLocaleString('en-GB')} rows/s (${(csv.length / 1e6).toFixed(0)} MB)`);
  if (!KEEP) await removeProduct();
  console.log(`done in ${((Date.now() - started) / 1000).toFixed(0)} s${KEEP ? `; product ${PRODUCT} kept` : ''}`);
}

main().then(() => db.close()).catch(async (e) => {
  console.error(e);
  await db.close();
  process.exitCode = 1;
});
