'use strict';
// Direct SQL on the database Parse Server uses. Everything that must hold across several server
// processes (view numbering, the first screenshot of a view, session stitching, merges into one
// record, media with its row) is done here in transactions, under advisory locks and unique
// indexes, never through state kept in one process.
const crypto = require('crypto');
const config = require('../../config');
const { schemaDefinitions } = require('../schema');
const { PROCEDURES } = require('./procedures');

let pgp = null;
let db = null;

function connection() {
  if (!db) {
    pgp = require('pg-promise')({ noWarnings: true });
    db = pgp({
      host: config.pgHost,
      port: config.pgPort,
      database: 'vld',
      user: 'vld',
      password: config.readSecret('db.password'),
      max: config.dbPoolSize,
      application_name: 'vld-cloud',
    });
  }
  return db;
}

const fieldTypes = new Map(schemaDefinitions.map((c) => [c.className, c.fields]));
const ID_CHARS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

/** A fresh Parse object id (10 letters and digits, as Parse makes them). */
function newObjectId() {
  const bytes = crypto.randomBytes(10);
  let out = '';
  for (const b of bytes) out += ID_CHARS[b % ID_CHARS.length];
  return out;
}

/** A column value in the form the Parse storage adapter keeps it. */
function columnValue(cls, field, value) {
  const type = (fieldTypes.get(cls) || {})[field];
  if (!type) throw new Error(`${cls}.${field} is not a stored field`);
  if (value === undefined || value === null) return { value: null, cast: '' };
  if (type.type === 'Object' || type.type === 'Array') return { value: JSON.stringify(value), cast: '::jsonb' };
  return { value, cast: '' };
}

/**
 * The INSERT of a new record: {sql, values, objectId}, the object id freshly made; into and params
 * are the statement's two halves ("INSERT INTO … (columns)" and the list of parameters).
 */
function insertStatement(cls, fields) {
  const objectId = newObjectId();
  const names = ['objectId', 'createdAt', 'updatedAt'];
  const values = [objectId, new Date(), new Date()];
  const casts = ['', '', ''];
  for (const [k, val] of Object.entries(fields)) {
    if (val === undefined) continue;
    const c = columnValue(cls, k, val);
    names.push(k);
    values.push(c.value);
    casts.push(c.cast);
  }
  const into = `INSERT INTO ${pgp.as.name(cls)} (${names.map((n) => pgp.as.name(n)).join(', ')})`;
  const params = casts.map((c, i) => `$${i + 1}${c}`).join(', ');
  return { sql: `${into} VALUES (${params})`, into, params, values, objectId };
}

/**
 * A statement prepared once per database connection and then only bound and run: the hot calls
 * send the same few statements thousands of times, which the server would otherwise parse and
 * plan every time. Values are sent apart from the text (a JSON value as text, cast in the SQL).
 */
function prepared(name, text) {
  return (values) => ({ name, text, values });
}

const statementNames = new Map(); // text -> name of a statement whose text is made from its fields

/** A statement built from a record's fields, prepared like the fixed ones under a name its text gives. */
function named(text, values) {
  let name = statementNames.get(text);
  if (!name) {
    name = `vld_${crypto.createHash('sha1').update(text).digest('hex').slice(0, 24)}`;
    statementNames.set(text, name);
  }
  return { name, text, values };
}

/**
 * A Parse object of class cls from a row of its table, as Parse itself would make it from that
 * row: the same fields, none marked as changed, so a later save writes only what is set then.
 */
function parseObject(cls, row) {
  if (!row) return undefined;
  const types = fieldTypes.get(cls) || {};
  const json = { className: cls, objectId: row.objectId };
  if (row.createdAt) json.createdAt = row.createdAt.toISOString();
  if (row.updatedAt) json.updatedAt = row.updatedAt.toISOString();
  for (const [k, val] of Object.entries(row)) {
    const type = types[k];
    if (!type || val === null || val === undefined) continue;
    json[k] = type.type === 'Date' ? { __type: 'Date', iso: val.toISOString() } : val;
  }
  // eslint-disable-next-line no-undef
  return Parse.Object.fromJSON(json);
}

/** Inserts one record of a Parse class inside transaction t; returns its object id. */
async function insert(t, cls, fields) {
  const { sql, values, objectId } = insertStatement(cls, fields);
  await t.none(named(sql, values));
  return objectId;
}

/**
 * Inserts a record, or when one with the same values of the unique key columns exists, sets the
 * other given fields on it, in one statement. A unique index on the key columns must exist.
 */
async function upsert(t, cls, key, fields) {
  const { sql, values } = insertStatement(cls, { ...key, ...fields });
  const conflict = Object.keys(key).map((n) => pgp.as.name(n)).join(', ');
  const sets = ['"updatedAt"']
    .concat(Object.keys(fields).filter((k) => fields[k] !== undefined).map((k) => pgp.as.name(k)))
    .map((n) => `${n} = EXCLUDED.${n}`).join(', ');
  await t.none(named(`${sql} ON CONFLICT (${conflict}) DO UPDATE SET ${sets}`, values));
}

// Classes whose records a device reports one per call. A report the device may send again (its
// reply was lost on the way) carries a "reportId" of its own, the same on every try.
const REPORTED_ONCE = ['Event', 'ErrorLog', 'InterceptResponse', 'InterceptResult'];

/**
 * Stores a record a device reported, once per report id: when the device already reported one
 * under `fields.reportId`, nothing is stored and that record's object id is answered. A record
 * without a report id (an older SDK) is always stored. With `owner` (the user of the call's
 * credential) nothing is stored or answered unless the device's record names that user, checked in
 * the statement that stores. Answers {objectId, created}, objectId null when the owner was refused.
 */
async function insertReport(cls, fields, owner = null) {
  if (!REPORTED_ONCE.includes(cls)) throw new Error(`${cls} has no report ids`);
  const c = connection();
  const { sql, into, params, values, objectId } = insertStatement(cls, fields);
  let text = sql;
  if (owner !== null) {
    const n = values.push(fields.productKey, fields.devId, owner);
    text = `${into} SELECT ${params} WHERE EXISTS (SELECT 1 FROM "Device"
      WHERE "productKey" = $${n - 2} AND "devId" = $${n - 1} AND "credentialUser" = $${n})`;
  }
  if (fields.reportId === undefined) {
    const row = await c.oneOrNone(named(`${text} RETURNING "objectId"`, values));
    return { objectId: row ? objectId : null, created: !!row };
  }
  const row = await c.oneOrNone(named(`${text} ON CONFLICT ("productKey", "devId", "reportId") DO NOTHING RETURNING "objectId"`, values));
  if (row) return { objectId: row.objectId, created: true };
  const first = await c.one(named(`SELECT (SELECT "objectId" FROM ${pgp.as.name(cls)} WHERE "productKey" = $1 AND "devId" = $2 AND "reportId" = $3) AS "objectId",
    $4::text IS NULL OR EXISTS (SELECT 1 FROM "Device" WHERE "productKey" = $1 AND "devId" = $2 AND "credentialUser" = $4) AS "owned"`,
  [fields.productKey, fields.devId, fields.reportId, owner]));
  return { objectId: first.owned ? first.objectId : null, created: false };
}

/** Sets fields of one record (by object id) inside transaction t. */
async function update(t, cls, objectId, fields) {
  const sets = ['"updatedAt" = $1'];
  const values = [new Date()];
  for (const [k, val] of Object.entries(fields)) {
    if (val === undefined) continue;
    const c = columnValue(cls, k, val);
    values.push(c.value);
    sets.push(`${pgp.as.name(k)} = $${values.length}${c.cast}`);
  }
  values.push(objectId);
  await t.none(named(`UPDATE ${pgp.as.name(cls)} SET ${sets.join(', ')} WHERE "objectId" = $${values.length}`, values));
}

/** Runs fn(t) in one transaction that holds an advisory lock on each key until it ends. */
function locked(keys, fn) {
  return connection().tx(async (t) => {
    for (const key of [].concat(keys).sort()) {
      await t.one('SELECT pg_advisory_xact_lock(hashtextextended($1, 0))', [key]);
    }
    return fn(t);
  });
}

function tx(fn) {
  return connection().tx(fn);
}

// Unique indexes are the last word on what may exist once; the rest make every query by product
// and device an index scan. Media lives in the database so that every server process reaches it
// and it is written in the same transaction as the record that owns it.
const DEVICE_CLASSES = ['Device', 'Session', 'SessionSegment', 'Event', 'ErrorLog', 'InterceptEvent', 'InterceptResult',
  'InterceptResponse', 'SurveyAnswer', 'Review', 'Upload', 'Recording', 'Screenshot'];
const SETUP = [
  `CREATE TABLE IF NOT EXISTS vld_media (
     name text PRIMARY KEY, product_key text NOT NULL, dev_id text NOT NULL,
     size bigint NOT NULL, bytes bytea NOT NULL, created_at timestamptz NOT NULL DEFAULT now())`,
  'CREATE INDEX IF NOT EXISTS vld_media_device ON vld_media (product_key, dev_id)',
  `CREATE TABLE IF NOT EXISTS vld_quota (
     key text PRIMARY KEY, bytes bigint NOT NULL DEFAULT 0, files bigint NOT NULL DEFAULT 0)`,
  'CREATE UNIQUE INDEX IF NOT EXISTS vld_device_unique ON "Device" ("productKey", "devId")',
  'CREATE UNIQUE INDEX IF NOT EXISTS vld_device_secret_unique ON "Device" ("productKey", "secretHash") WHERE "secretHash" IS NOT NULL',
  'CREATE UNIQUE INDEX IF NOT EXISTS vld_view_name_unique ON "View" ("productKey", "name")',
  'CREATE UNIQUE INDEX IF NOT EXISTS vld_view_id_unique ON "View" ("productKey", "viewId")',
  'CREATE UNIQUE INDEX IF NOT EXISTS vld_screenshot_unique ON "Screenshot" ("productKey", "viewId")',
  'CREATE UNIQUE INDEX IF NOT EXISTS vld_segment_unique ON "SessionSegment" ("productKey", "devId", "sId")',
  'CREATE UNIQUE INDEX IF NOT EXISTS vld_product_unique ON "Product" ("productKey")',
  'CREATE UNIQUE INDEX IF NOT EXISTS vld_forum_participant_unique ON "ForumParticipant" ("campaignId", "productKey", "devId")',
  'CREATE UNIQUE INDEX IF NOT EXISTS vld_answer_unique ON "SurveyAnswer" ("productKey", "devId", "packId", "sectionId")',
  // Records without a report id are all kept: a unique index counts no two NULLs as equal.
  ...REPORTED_ONCE.map((c) => `CREATE UNIQUE INDEX IF NOT EXISTS vld_${c.toLowerCase()}_report_unique ON "${c}" ("productKey", "devId", "reportId")`),
  // Response caps count, per task, the devices that completed a pack or sent an intercept's result.
  'CREATE INDEX IF NOT EXISTS vld_device_completed_packs ON "Device" USING gin ("completedPacks" jsonb_path_ops)',
  'CREATE INDEX IF NOT EXISTS vld_interceptresult_task ON "InterceptResult" ("productKey", "interceptId", "devId")',
  // The other classes read by device have an index that starts with product and device already.
  ...['ErrorLog', 'InterceptEvent', 'InterceptResult', 'InterceptResponse', 'Review', 'Recording', 'Screenshot']
    .map((c) => `CREATE INDEX IF NOT EXISTS vld_${c.toLowerCase()}_device ON "${c}" ("productKey", "devId")`),
  // Indexes that earlier versions declared through Parse and that a unique index above already
  // provides: each cost every insert (and every update that moves a row) an index entry more.
  ...['product_key', 'device_key', 'view_name', 'screenshot_view', 'segment_key', 'event_device', 'answer_key', 'forum_participant']
    .map((name) => `DROP INDEX IF EXISTS ${name}`),
  // Parse looks a session up by its token on every call it has not cached, and a device's session
  // start by its user; without these both read every session there is.
  'CREATE UNIQUE INDEX IF NOT EXISTS vld_session_token_unique ON "_Session" ("sessionToken")',
  'CREATE INDEX IF NOT EXISTS vld_session_user ON "_Session" ("user", "expiresAt")',
  ...PROCEDURES,
];

const FUNCTION_NAME = /^\s*CREATE OR REPLACE FUNCTION\s+([a-z_][a-z0-9_]*)\s*\(/i;

/**
 * Runs one setup statement inside transaction t. A function is made whatever an older version left
 * under its name: CREATE OR REPLACE refuses another result type or other argument names, and with
 * other argument types it would leave the old one beside the new. Then every function of that name
 * is dropped (with what depends on it, so triggers must be made after their functions) and the
 * function made anew, all in t, so no other connection sees the name without a function. A function
 * of the same shape is only replaced, which takes no lock on the tables it serves.
 */
async function define(t, sql) {
  const match = FUNCTION_NAME.exec(sql);
  if (!match) return t.none(sql);
  const name = match[1].toLowerCase();
  const sameName = () => t.map(`SELECT p.oid::regprocedure::text AS sig FROM pg_proc p
    WHERE p.proname = $1 AND p.pronamespace = current_schema()::regnamespace`, [name], (r) => r.sig);
  let replaced = true;
  try {
    await t.none(`SAVEPOINT vld_define; ${sql}; RELEASE SAVEPOINT vld_define`);
  } catch (e) {
    if (e.code !== '42P13' && e.code !== '42809') throw e;
    await t.none('ROLLBACK TO SAVEPOINT vld_define');
    replaced = false;
  }
  if (replaced && (await sameName()).length === 1) return undefined;
  // The signatures come from the catalog, quoted as PostgreSQL quotes them.
  for (const sig of await sameName()) await t.none(`DROP FUNCTION ${sig} CASCADE`);
  return t.none(sql);
}

/** Creates the tables and indexes above once; several processes starting together take turns. */
async function setup() {
  await connection().tx(async (t) => {
    await t.one('SELECT pg_advisory_xact_lock(hashtextextended($1, 0))', ['vld:setup']);
    for (const sql of SETUP) {
      // A database filled before these indexes existed may hold duplicates: the server still
      // starts, and says what to clean up.
      try {
        await t.none('SAVEPOINT vld_setup');
        await define(t, sql);
        await t.none('RELEASE SAVEPOINT vld_setup');
      } catch (e) {
        if (e.code !== '23505') throw e;
        await t.none('ROLLBACK TO SAVEPOINT vld_setup');
        console.error(`cannot create a unique index, duplicate records exist (${e.detail || e.message}): ${sql}`);
      }
    }
  });
}

async function close() {
  if (pgp) pgp.end();
  db = null;
}

module.exports = {
  connection, tx, locked, insert, insertReport, upsert, update, newObjectId, prepared, parseObject, define, setup, close, DEVICE_CLASSES,
};
