'use strict';
// Survey figures kept up to date in PostgreSQL as answers arrive, so that the console reads a
// pack of a hundred thousand responses in milliseconds instead of parsing every stored answer
// on every request.
//
//   vld_console_participant  one row per participant of a pack (a device with answers to it or a
//                            completion of it): what the filters, the response table and exports need;
//   vld_console_participant_facts  what each participant adds to each figure (its status and time, a
//                            section reached, a question answered, a choice with its position, a
//                            number, an age band, a part of a constant sum), kept to be taken off again;
//   vld_console_cube         the facts added up per pack, filter values and figure, once per day of
//                            the participant's last answer and once over all days.
//
// Triggers on "SurveyAnswer" and "Device" only note the participants a statement touched
// (vld_console_pending), so that a device's write costs a row more and no more. Noted participants
// are refreshed (what they added is taken off the cube, worked out again from their stored answers
// and added back) by every server process every few seconds, and before any read of their pack,
// under a lock per pack so that refreshes add up in turn. A refresh that fails marks the pack
// stale: it is worked out whole on its next read.
const db = require('../cloud/lib/db');

// Raise when what the facts hold changes, or when a summary kept by an older version may be wrong:
// the summary is then rebuilt from the stored answers.
const VERSION = 4;

// A JSON value as a number: numbers as they are, text that is a plain decimal number; else NULL.
const NUM = (x) => `(CASE WHEN jsonb_typeof(${x}) = 'number' THEN (${x})::numeric
  WHEN jsonb_typeof(${x}) = 'string' AND (${x} #>> '{}') ~ '^\\s*-?[0-9]{1,12}([.][0-9]{1,6})?\\s*$' THEN btrim(${x} #>> '{}')::numeric END)`;
// One answer element as the text it is counted under.
const LABEL = `(CASE jsonb_typeof(e.x) WHEN 'string' THEN e.x #>> '{}' WHEN 'number' THEN e.x #>> '{}'
  WHEN 'object' THEN concat_ws(', ', NULLIF(e.x ->> 'city', ''), NULLIF(e.x ->> 'state', ''), NULLIF(e.x ->> 'country', ''))
  ELSE e.x::text END)`;

// Question types whose answers are counted per value, and those read as numbers.
const VALUE_TYPES = ['multipleChoice', 'ABtesting', 'likert', 'grid', 'range', 'star', 'smiley', 'reviewStar', 'rankOrder', 'imageRankOrder', 'location'];
const NUMBER_TYPES = ['range', 'star', 'smiley', 'reviewStar'];
const list = (types) => types.map((t) => `'${t}'`).join(', ');

const KEYS = `(SELECT DISTINCT * FROM unnest(products, packs, devs) AS k(product_key, pack_id, dev_id)
  WHERE k.product_key IS NOT NULL AND k.pack_id IS NOT NULL AND k.dev_id IS NOT NULL)`;

/** A statement trigger's function: the participants its event touched (each branch sets products, packs, devs) are noted. */
const triggerFunction = (name, branches) => `CREATE OR REPLACE FUNCTION ${name}() RETURNS trigger LANGUAGE plpgsql AS $fn$
   DECLARE
     products text[]; packs text[]; devs text[];
   BEGIN
     IF TG_OP = 'INSERT' THEN
       ${branches.INSERT};
     ELSIF TG_OP = 'UPDATE' THEN
       ${branches.UPDATE};
     ELSE
       ${branches.DELETE};
     END IF;
     -- A participant already noted is updated rather than left alone: the row lock makes a refresh
     -- that takes the note wait for this write, so that it reads what this write stored. Key order,
     -- so that two writes of one device take the locks in the same order.
     INSERT INTO vld_console_pending AS p (product_key, pack_id, dev_id)
       SELECT DISTINCT * FROM unnest(products, packs, devs) k WHERE k IS NOT NULL ORDER BY 1, 2, 3
       ON CONFLICT (product_key, pack_id, dev_id) DO UPDATE SET dev_id = EXCLUDED.dev_id;
     RETURN NULL;
   END $fn$`;

/** The participants of these answer rows (product, pack, device). */
const answerKeys = (rows) => `SELECT array_agg(product_key), array_agg(pack_id), array_agg(dev_id) INTO products, packs, devs
     FROM (SELECT DISTINCT * FROM (${rows}) r) x(product_key, pack_id, dev_id)`;

/** The packs of these devices (product, device, completed packs): those they completed or answered. */
const devicePacks = (devices) => `SELECT array_agg(product_key), array_agg(pack_id), array_agg(dev_id) INTO products, packs, devs FROM (
     SELECT DISTINCT c.product_key, p.pack_id, c.dev_id FROM (${devices}) c(product_key, dev_id, completed)
     CROSS JOIN LATERAL (
       SELECT jsonb_array_elements_text(CASE WHEN jsonb_typeof(c.completed) = 'array' THEN c.completed ELSE '[]'::jsonb END) AS pack_id
       UNION SELECT a."packId" FROM "SurveyAnswer" a WHERE a."productKey" = c.product_key AND a."devId" = c.dev_id) p) keys`;

const SETUP = [
  `CREATE TABLE IF NOT EXISTS vld_console_summary_version (version int NOT NULL)`,
  `CREATE TABLE IF NOT EXISTS vld_console_stale (product_key text NOT NULL, pack_id text NOT NULL, PRIMARY KEY (product_key, pack_id))`,
  `CREATE TABLE IF NOT EXISTS vld_console_pending (product_key text NOT NULL, pack_id text NOT NULL, dev_id text NOT NULL,
     PRIMARY KEY (product_key, pack_id, dev_id))`,
  `CREATE TABLE IF NOT EXISTS vld_console_participant (
     product_key text NOT NULL, pack_id text NOT NULL, dev_id text NOT NULL, started boolean NOT NULL, completed boolean NOT NULL,
     answered_at timestamptz, first_at timestamptz, seconds double precision, locale text, app_version text,
     PRIMARY KEY (product_key, pack_id, dev_id))`,
  `CREATE TABLE IF NOT EXISTS vld_console_participant_facts (
     product_key text NOT NULL, pack_id text NOT NULL, dev_id text NOT NULL, facts jsonb NOT NULL, PRIMARY KEY (product_key, pack_id, dev_id))`,
  `CREATE INDEX IF NOT EXISTS vld_console_participant_recent ON vld_console_participant (product_key, pack_id, answered_at DESC NULLS LAST, dev_id)`,
  `CREATE TABLE IF NOT EXISTS vld_console_cube (
     product_key text NOT NULL, pack_id text NOT NULL, total boolean NOT NULL, day date NOT NULL, locale text NOT NULL, app_version text NOT NULL,
     started boolean NOT NULL, completed boolean NOT NULL, metric text NOT NULL, qid text NOT NULL, label text NOT NULL,
     n bigint NOT NULL, s1 double precision NOT NULL, s2 double precision NOT NULL, n2 bigint NOT NULL)`,
  // Texts a device chose (an app version, a typed answer) may be long: the key holds their digests.
  `CREATE UNIQUE INDEX IF NOT EXISTS vld_console_cube_key ON vld_console_cube
     (product_key, pack_id, total, day, locale, md5(app_version), started, completed, metric, qid, md5(label))`,

  // A question's type; content an operator tool stored unreadably has none.
  `CREATE OR REPLACE FUNCTION vld_console_type(content text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $fn$
   BEGIN
     RETURN content::jsonb ->> 'questionType';
   EXCEPTION WHEN OTHERS THEN
     RETURN NULL;
   END $fn$`,

  // These participants' facts, one row each, under their filter values ("-infinity": no answer yet).
  `CREATE OR REPLACE FUNCTION vld_console_facts_of(products text[], packs text[], devs text[])
   RETURNS TABLE (product_key text, pack_id text, day date, locale text, app_version text, started boolean, completed boolean,
                  metric text, qid text, label text, n bigint, s1 double precision, s2 double precision, n2 bigint)
   LANGUAGE sql STABLE AS $fn$
   SELECT x.product_key, x.pack_id, CASE WHEN x.answered_at IS NULL THEN '-infinity'::date ELSE (x.answered_at AT TIME ZONE 'UTC')::date END,
          COALESCE(x.locale, ''), COALESCE(x.app_version, ''), x.started, x.completed,
          e ->> 0, e ->> 1, e ->> 2, (e ->> 3)::bigint, (e ->> 4)::float8, (e ->> 5)::float8, (e ->> 6)::bigint
   FROM vld_console_participant x JOIN ${KEYS} k USING (product_key, pack_id, dev_id)
   JOIN vld_console_participant_facts y USING (product_key, pack_id, dev_id) CROSS JOIN LATERAL jsonb_array_elements(y.facts) e
   $fn$`,

  // Adds (direction 1) or takes off (-1) what these participants' facts hold, per day and over all
  // days, in key order so that writers of one pack meet its rows in the same order.
  `CREATE OR REPLACE FUNCTION vld_console_cube_add(direction int, products text[], packs text[], devs text[]) RETURNS void LANGUAGE sql AS $fn$
   INSERT INTO vld_console_cube AS c (product_key, pack_id, total, day, locale, app_version, started, completed, metric, qid, label, n, s1, s2, n2)
   SELECT f.product_key, f.pack_id, t.total, CASE WHEN t.total THEN '-infinity'::date ELSE f.day END, f.locale, f.app_version, f.started, f.completed,
          f.metric, f.qid, f.label, direction * sum(f.n), direction * sum(f.s1), direction * sum(f.s2), direction * sum(f.n2)
   FROM vld_console_facts_of(products, packs, devs) f CROSS JOIN (VALUES (true), (false)) t(total)
   GROUP BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 ORDER BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11
   ON CONFLICT (product_key, pack_id, total, day, locale, md5(app_version), started, completed, metric, qid, md5(label))
   DO UPDATE SET n = c.n + EXCLUDED.n, s1 = c.s1 + EXCLUDED.s1, s2 = c.s2 + EXCLUDED.s2, n2 = c.n2 + EXCLUDED.n2
   $fn$`,

  `CREATE OR REPLACE FUNCTION vld_console_refresh(products text[], packs text[], devs text[]) RETURNS void LANGUAGE plpgsql AS $fn$
   DECLARE
     one text;
   BEGIN
     IF products IS NULL OR cardinality(products) = 0 THEN RETURN; END IF;
     FOR one IN SELECT DISTINCT x FROM unnest(packs) x WHERE x IS NOT NULL ORDER BY 1 LOOP
       PERFORM pg_advisory_xact_lock(hashtextextended('vld:console-summary:' || one, 0));
     END LOOP;

     -- What these participants added goes; cube rows that come to nothing go with it.
     PERFORM vld_console_cube_add(-1, products, packs, devs);
     DELETE FROM vld_console_cube c USING (SELECT DISTINCT f.product_key, f.pack_id, f.day, f.locale, f.app_version, f.started, f.completed,
         f.metric, f.qid, f.label FROM vld_console_facts_of(products, packs, devs) f) f CROSS JOIN (VALUES (true), (false)) t(total)
       WHERE c.product_key = f.product_key AND c.pack_id = f.pack_id AND c.total = t.total AND c.day = CASE WHEN t.total THEN '-infinity'::date ELSE f.day END
         AND c.locale = f.locale AND md5(c.app_version) = md5(f.app_version) AND c.started = f.started AND c.completed = f.completed
         AND c.metric = f.metric AND c.qid = f.qid AND md5(c.label) = md5(f.label) AND c.n = 0 AND c.n2 = 0;
     DELETE FROM vld_console_participant_facts x USING ${KEYS} k
       WHERE x.product_key = k.product_key AND x.pack_id = k.pack_id AND x.dev_id = k.dev_id;
     DELETE FROM vld_console_participant x USING ${KEYS} k
       WHERE x.product_key = k.product_key AND x.pack_id = k.pack_id AND x.dev_id = k.dev_id;

     -- Participants as their device and stored answers make them now.
     INSERT INTO vld_console_participant (product_key, pack_id, dev_id, started, completed, answered_at, first_at, seconds, locale, app_version)
     SELECT k.product_key, k.pack_id, k.dev_id, COALESCE(g.started, false), COALESCE(d."completedPacks", '[]'::jsonb) ? k.pack_id,
            g.answered_at, g.first_at, g.seconds, d.locale,
            COALESCE(NULLIF(d."attributesJson", '')::jsonb, d.attributes, '{}'::jsonb) ->> 'appVersion'
     FROM ${KEYS} k
     JOIN LATERAL (SELECT * FROM "Device" d WHERE d."productKey" = k.product_key AND d."devId" = k.dev_id LIMIT 1) d ON true
     CROSS JOIN LATERAL (
       SELECT count(*) AS rows, bool_or(a."answersJson"::jsonb <> '{}'::jsonb) AS started, max(a."updatedAt") AS answered_at,
              min(a."createdAt") AS first_at, sum(a.duration) AS seconds
       FROM "SurveyAnswer" a WHERE a."productKey" = k.product_key AND a."packId" = k.pack_id AND a."devId" = k.dev_id) g
     WHERE g.rows > 0 OR COALESCE(d."completedPacks", '[]'::jsonb) ? k.pack_id;

     -- What each adds to each figure.
     INSERT INTO vld_console_participant_facts (product_key, pack_id, dev_id, facts)
     WITH people AS (
       SELECT x.* FROM vld_console_participant x JOIN ${KEYS} k USING (product_key, pack_id, dev_id)
     ), rows AS (
       SELECT x.product_key, x.pack_id, x.dev_id, a."sectionId" AS section_id, a."answersJson"::jsonb AS answers, a."updatedAt" AS at
       FROM people x JOIN "SurveyAnswer" a ON a."productKey" = x.product_key AND a."packId" = x.pack_id AND a."devId" = x.dev_id
     ), types AS (
       SELECT q."objectId" AS qid, q."packId" AS pack_id, vld_console_type(q."contentJson") AS type
       FROM "SurveyQuestions" q WHERE q."packId" IN (SELECT DISTINCT pack_id FROM people)
     ), vals AS (
       SELECT r.product_key, r.pack_id, r.dev_id, q.key AS qid, q.value AS val, r.at, t.type
       FROM rows r CROSS JOIN LATERAL jsonb_each(r.answers) q LEFT JOIN types t ON t.qid = q.key AND t.pack_id = r.pack_id
       WHERE jsonb_typeof(q.value) = 'array' AND jsonb_array_length(q.value) > 0
     ), nums AS (
       SELECT v.*, ${NUM('v.val -> 0')} AS x FROM vals v WHERE v.type IN (${list(NUMBER_TYPES)})
     ), ages AS (
       SELECT v.*, CASE WHEN jsonb_typeof(v.val -> 0) = 'number' AND (v.val -> 0)::numeric BETWEEN -5e9 AND 5e9
                   THEN date_part('year', age(v.at, to_timestamp((v.val -> 0)::numeric::float8))) END AS years
       FROM vals v WHERE v.type = 'age'
     ), facts AS (
       SELECT product_key, pack_id, dev_id, 'people' AS metric, '' AS qid,
              CASE WHEN NOT started THEN 'dismissed' WHEN completed THEN 'complete' ELSE 'partial' END AS label, 1::bigint AS n, 0::float8 AS s1, 0::float8 AS s2, 0::bigint AS n2
       FROM people
       UNION ALL
       SELECT product_key, pack_id, dev_id, 'seconds', '', seconds::text, 1, seconds, 0, 0 FROM people WHERE started AND completed AND seconds IS NOT NULL
       UNION ALL
       SELECT product_key, pack_id, dev_id, 'section', section_id, 'reached', 1, 0, 0, 0 FROM rows
       UNION ALL
       SELECT product_key, pack_id, dev_id, 'section', section_id, 'answered', 1, 0, 0, 0 FROM rows WHERE answers <> '{}'::jsonb
       UNION ALL
       SELECT DISTINCT product_key, pack_id, dev_id, 'respondent', qid, '', 1, 0, 0, 0 FROM vals
       UNION ALL
       SELECT v.product_key, v.pack_id, v.dev_id, 'value', v.qid, ${LABEL}, 1, sum(e.pos), 0, count(*)
       FROM vals v CROSS JOIN LATERAL jsonb_array_elements(v.val) WITH ORDINALITY AS e(x, pos)
       WHERE v.type IN (${list(VALUE_TYPES)}) AND NOT (jsonb_typeof(e.x) = 'string' AND btrim(e.x #>> '{}') = '')
       GROUP BY 1, 2, 3, 5, 6
       UNION ALL
       SELECT product_key, pack_id, dev_id, 'number', qid, '', count(*), sum(x), 0, 0 FROM nums WHERE x IS NOT NULL GROUP BY 1, 2, 3, 5
       UNION ALL
       SELECT product_key, pack_id, dev_id, 'nps', qid, CASE WHEN x >= 9 THEN 'promoter' WHEN x >= 7 THEN 'passive' ELSE 'detractor' END, count(*), 0, 0, 0
       FROM nums WHERE x IS NOT NULL GROUP BY 1, 2, 3, 5, 6
       UNION ALL
       SELECT product_key, pack_id, dev_id, 'age', qid, (CASE WHEN years < 18 THEN 0 WHEN years < 25 THEN 1 WHEN years < 35 THEN 2 WHEN years < 45 THEN 3
                WHEN years < 55 THEN 4 WHEN years < 65 THEN 5 ELSE 6 END)::text, count(*), sum(years), 0, 0
       FROM ages WHERE years IS NOT NULL AND years >= 0 AND years < 130 GROUP BY 1, 2, 3, 5, 6
       UNION ALL
       SELECT v.product_key, v.pack_id, v.dev_id, 'sum', v.qid, e.x ->> 'prefix', count(*), sum(nn.num), COALESCE(sum(nn.num / NULLIF(t.total, 0)), 0),
              count(nn.num / NULLIF(t.total, 0))
       FROM vals v
       CROSS JOIN LATERAL (SELECT sum(${NUM("el -> 'value'")}) AS total FROM jsonb_array_elements(v.val) el WHERE jsonb_typeof(el) = 'object') t
       CROSS JOIN LATERAL jsonb_array_elements(v.val) AS e(x)
       CROSS JOIN LATERAL (SELECT CASE WHEN jsonb_typeof(e.x) = 'object' THEN ${NUM("e.x -> 'value'")} END AS num) nn
       WHERE v.type = 'fillBlank' AND nn.num IS NOT NULL AND e.x ->> 'prefix' IS NOT NULL
       GROUP BY 1, 2, 3, 5, 6
     ), packed AS (
       SELECT product_key, pack_id, dev_id, jsonb_agg(jsonb_build_array(metric, qid, label, n, s1, s2, n2)) AS facts FROM facts GROUP BY 1, 2, 3
     )
     SELECT product_key, pack_id, dev_id, facts FROM packed;

     PERFORM vld_console_cube_add(1, products, packs, devs);
   END $fn$`,

  `CREATE OR REPLACE FUNCTION vld_console_refresh_safely(products text[], packs text[], devs text[]) RETURNS void LANGUAGE plpgsql AS $fn$
   BEGIN
     PERFORM vld_console_refresh(products, packs, devs);
   EXCEPTION WHEN OTHERS THEN
     RAISE WARNING 'console summary not refreshed: %', SQLERRM;
     INSERT INTO vld_console_stale (product_key, pack_id)
       SELECT DISTINCT x, y FROM unnest(products, packs) AS t(x, y) WHERE x IS NOT NULL AND y IS NOT NULL ON CONFLICT DO NOTHING;
   END $fn$`,

  // Every participant of a pack, and whoever was one before.
  `CREATE OR REPLACE FUNCTION vld_console_rebuild(product text, pack text) RETURNS void LANGUAGE plpgsql AS $fn$
   DECLARE
     devs text[];
   BEGIN
     SELECT array_agg(DISTINCT dev_id) INTO devs FROM (
       SELECT "devId" AS dev_id FROM "SurveyAnswer" WHERE "productKey" = product AND "packId" = pack
       UNION ALL SELECT "devId" FROM "Device" WHERE "productKey" = product AND COALESCE("completedPacks", '[]'::jsonb) ? pack
       UNION ALL SELECT dev_id FROM vld_console_participant WHERE product_key = product AND pack_id = pack) x WHERE dev_id IS NOT NULL;
     IF devs IS NOT NULL THEN
       PERFORM vld_console_refresh(array_fill(product, ARRAY[cardinality(devs)]), array_fill(pack, ARRAY[cardinality(devs)]), devs);
     END IF;
     DELETE FROM vld_console_stale WHERE product_key = product AND pack_id = pack;
   END $fn$`,

  // Refreshes up to `most` noted participants of a pack; answers how many.
  `CREATE OR REPLACE FUNCTION vld_console_flush(product text, pack text, most int) RETURNS int LANGUAGE plpgsql AS $fn$
   DECLARE
     products text[]; packs text[]; devs text[];
   BEGIN
     PERFORM pg_advisory_xact_lock(hashtextextended('vld:console-summary:' || pack, 0));
     WITH taken AS (
       DELETE FROM vld_console_pending p USING (SELECT dev_id FROM vld_console_pending WHERE product_key = product AND pack_id = pack
           ORDER BY dev_id LIMIT most FOR UPDATE) x
         WHERE p.product_key = product AND p.pack_id = pack AND p.dev_id = x.dev_id RETURNING p.product_key, p.pack_id, p.dev_id)
     SELECT array_agg(product_key), array_agg(pack_id), array_agg(dev_id) INTO products, packs, devs FROM taken;
     PERFORM vld_console_refresh_safely(products, packs, devs);
     RETURN COALESCE(cardinality(devs), 0);
   END $fn$`,

  triggerFunction('vld_console_answers_changed', {
    INSERT: answerKeys('SELECT "productKey", "packId", "devId" FROM new_rows'),
    UPDATE: answerKeys('SELECT "productKey", "packId", "devId" FROM new_rows UNION SELECT "productKey", "packId", "devId" FROM old_rows'),
    DELETE: answerKeys('SELECT "productKey", "packId", "devId" FROM old_rows'),
  }),

  // A device's filter values, completions and existence change its participations. Saves that
  // change none of them (most: a session start, a task seen) refresh nothing.
  triggerFunction('vld_console_devices_changed', {
    INSERT: devicePacks('SELECT "productKey", "devId", "completedPacks" FROM new_rows'),
    UPDATE: devicePacks(`SELECT x.* FROM old_rows o JOIN new_rows n ON n."objectId" = o."objectId"
      CROSS JOIN LATERAL (VALUES (o."productKey", o."devId", o."completedPacks"), (n."productKey", n."devId", n."completedPacks")) x
      WHERE o.locale IS DISTINCT FROM n.locale OR o."attributesJson" IS DISTINCT FROM n."attributesJson"
        OR o.attributes IS DISTINCT FROM n.attributes OR o."completedPacks" IS DISTINCT FROM n."completedPacks"
        OR o."devId" IS DISTINCT FROM n."devId" OR o."productKey" IS DISTINCT FROM n."productKey"`),
    DELETE: devicePacks('SELECT "productKey", "devId", "completedPacks" FROM old_rows'),
  }),
];

const TRIGGERS = [
  ['vld_console_answers_inserted', 'INSERT', '"SurveyAnswer"', 'NEW TABLE AS new_rows', 'vld_console_answers_changed'],
  ['vld_console_answers_updated', 'UPDATE', '"SurveyAnswer"', 'OLD TABLE AS old_rows NEW TABLE AS new_rows', 'vld_console_answers_changed'],
  ['vld_console_answers_deleted', 'DELETE', '"SurveyAnswer"', 'OLD TABLE AS old_rows', 'vld_console_answers_changed'],
  ['vld_console_devices_inserted', 'INSERT', '"Device"', 'NEW TABLE AS new_rows', 'vld_console_devices_changed'],
  ['vld_console_devices_updated', 'UPDATE', '"Device"', 'OLD TABLE AS old_rows NEW TABLE AS new_rows', 'vld_console_devices_changed'],
  ['vld_console_devices_deleted', 'DELETE', '"Device"', 'OLD TABLE AS old_rows', 'vld_console_devices_changed'],
].map(([name, event, table, tables, fn]) => `CREATE OR REPLACE TRIGGER ${name} AFTER ${event} ON ${table} REFERENCING ${tables}
  FOR EACH STATEMENT EXECUTE FUNCTION ${fn}()`);

/**
 * Tables, functions and triggers. When the summary is missing or was kept by an older version,
 * every pack with answers is marked stale: each is worked out on its first read, so that a large
 * database does not hold up the server's start. Several processes starting together take turns.
 */
async function setup() {
  await db.locked('vld:console-summary-setup', async (t) => {
    for (const sql of [...SETUP, ...TRIGGERS]) await db.define(t, sql);
    const row = await t.oneOrNone('SELECT version FROM vld_console_summary_version');
    if (row && row.version === VERSION) return;
    await t.none('TRUNCATE vld_console_participant, vld_console_participant_facts, vld_console_cube, vld_console_stale, vld_console_pending');
    await t.none(`INSERT INTO vld_console_stale (product_key, pack_id)
      SELECT DISTINCT "productKey", "packId" FROM "SurveyAnswer" WHERE "productKey" IS NOT NULL AND "packId" IS NOT NULL
      UNION SELECT "productKey", jsonb_array_elements_text("completedPacks") FROM "Device"
        WHERE "productKey" IS NOT NULL AND jsonb_typeof("completedPacks") = 'array'`);
    await t.none('DELETE FROM vld_console_summary_version');
    await t.none('INSERT INTO vld_console_summary_version (version) VALUES ($1)', [VERSION]);
  });
}

const FLUSH_MOST = 2000;
const FLUSH_EVERY_MS = 3000;

/** Refreshes what devices changed in these packs ({product_key, pack_id}), whole if stale. */
async function flush(packs) {
  const c = db.connection();
  for (const p of packs) {
    if (p.stale) await db.tx((t) => t.any('SELECT vld_console_rebuild($1, $2)', [p.product_key, p.pack_id]));
    while ((await c.one('SELECT vld_console_flush($1, $2, $3) AS n', [p.product_key, p.pack_id, FLUSH_MOST])).n === FLUSH_MOST);
  }
}

/** Before a read: the product's packs (or this one) hold every change made so far. */
async function fresh(productKey, packId = null) {
  await flush(await db.connection().any(`SELECT product_key, pack_id, bool_or(stale) AS stale FROM (
      SELECT product_key, pack_id, true AS stale FROM vld_console_stale WHERE product_key = $1 AND ($2::text IS NULL OR pack_id = $2::text)
      UNION ALL SELECT DISTINCT product_key, pack_id, false FROM vld_console_pending WHERE product_key = $1 AND ($2::text IS NULL OR pack_id = $2::text)) x
    GROUP BY 1, 2`, [productKey, packId]));
}

/**
 * Keeps the summary close to the stored answers while nobody reads it, so that a read finds little
 * to do. Each server process works through what is noted every few seconds.
 */
function keepFresh() {
  let busy = false;
  const timer = setInterval(async () => {
    if (busy) return;
    busy = true;
    try {
      await flush(await db.connection().any('SELECT DISTINCT product_key, pack_id, false AS stale FROM vld_console_pending LIMIT 20'));
    } catch (e) {
      console.error(`console summary: ${e && e.message ? e.message : e}`);
    } finally {
      busy = false;
    }
  }, FLUSH_EVERY_MS);
  timer.unref();
}

/** Forgets a product's summary, inside the transaction `t` that removes all of its records. */
async function forgetProduct(t, productKey) {
  for (const table of ['vld_console_pending', 'vld_console_participant', 'vld_console_participant_facts', 'vld_console_cube', 'vld_console_stale']) {
    await t.none(`DELETE FROM ${table} WHERE product_key = $1`, [productKey]);
  }
}

module.exports = { setup, fresh, keepFresh, forgetProduct, NUM, LABEL, VERSION };
