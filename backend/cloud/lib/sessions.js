'use strict';
// Session logs. A device sends its log in segments: each segment has its own id ("sId") and a
// flag "new" that says whether it opens a new session or continues the previous one after a
// short background. Segments are stored as sent (one record per device and segment id, so a
// re-sent segment replaces itself instead of being counted twice) and joined into sessions:
// a "new" segment opens a session; a continuing one joins the device's latest session that
// started no later than the segment itself, or opens one when there is none.
//
// Nothing a device sends inside a log makes the call fail: the device would send the same body
// at every launch and never get through. Entries that break a rule are dropped and counted, names
// are cleaned, over-long logs and event lists are cut with the count kept, and the rest is stored.
const v = require('./validate');
const views = require('./views');
const db = require('./db');

const MAX_LOG_ENTRIES = 10000;
const MAX_EVENTS = 10000;
const EVENT_NAME_MAX = 256;
const SID_RE = /^[A-Za-z0-9_-]{1,64}$/;
const TS_MAX = 1e11; // seconds since 1970; anything larger is a unit error

function validTs(ts) {
  return typeof ts === 'number' && Number.isFinite(ts) && ts >= 0 && ts <= TS_MAX;
}

/**
 * Cleans a session log and resolves screen names to view ids. Entries become
 * {k: "visit", viewId, ts} | {k: "background", ts}; an id the product does not know stays
 * {k: "visit", viewId, ts, unknown: true}; a name the product has no room left for stays
 * {k: "visit", name, ts, unnumbered: true}. Returns {entries, dropped}: dropped counts entries
 * that were malformed or past the length limit.
 */
async function normaliseLog(product, log, devId) {
  const list = Array.isArray(log) ? log : [];
  let dropped = Math.max(0, list.length - MAX_LOG_ENTRIES);
  const dict = await views.loadDict(product);
  const entries = [];
  const resolved = new Map(); // name -> view id (or null) within this log
  for (const e of list.slice(0, MAX_LOG_ENTRIES)) {
    if (Array.isArray(e) && e.length === 2 && Number.isInteger(e[0]) && e[0] >= 0 && validTs(e[1])) {
      const ts = Math.round(e[1]);
      if (e[0] === 0) entries.push({ k: 'background', ts });
      else entries.push({ k: 'visit', viewId: e[0], ts, ...(dict.byId.has(e[0]) ? {} : { unknown: true }) });
    } else if (Array.isArray(e) && e.length === 3 && e[2] === 'X' && validTs(e[1]) && views.cleanName(e[0]) !== null) {
      const ts = Math.round(e[1]);
      const name = views.cleanName(e[0]);
      if (!resolved.has(name)) resolved.set(name, await views.ensureView(product, name, devId));
      const viewId = resolved.get(name);
      entries.push(viewId === null ? { k: 'visit', name, ts, unnumbered: true } : { k: 'visit', viewId, ts });
    } else {
      dropped += 1;
    }
  }
  return { entries, dropped };
}

/** Event names of a segment: names cleaned and cut, anything else dropped, the list cut. */
function cleanEvents(list) {
  if (!Array.isArray(list)) return { events: [], dropped: 0 };
  const events = [];
  let dropped = Math.max(0, list.length - MAX_EVENTS);
  for (const e of list.slice(0, MAX_EVENTS)) {
    if (typeof e === 'string' && e.length > 0) events.push(e.slice(0, EVENT_NAME_MAX));
    else dropped += 1;
  }
  return { events, dropped };
}

function isSid(sId) {
  return typeof sId === 'string' && SID_RE.test(sId);
}

function checkSid(sId, field) {
  if (!isSid(sId)) v.fail(`"${field}" must be a segment id (1..64 letters, digits, "-" or "_")`);
  return sId;
}

/** Cleans a segment's log (names resolved to view ids, new ones numbered as `devId`'s) before anything is stored. */
async function prepareSegment(product, seg, devId) {
  const log = await normaliseLog(product, seg.log, devId);
  const ev = cleanEvents(seg.events);
  return { ...seg, entries: log.entries, events: ev.events, dropped: log.dropped + ev.dropped };
}

const INGEST = db.prepared('vld_ingest_segment',
  'SELECT vld_ingest_segment_v1($1, $2, $3, $4, $5, $6, $7::jsonb, $8, $9, $10::jsonb, $11, $12, $13, $14, $15, $16) AS "sessionId"');

/**
 * Stores a prepared segment and stitches it into a session, in one transaction that holds the
 * device's lock (vld_ingest_segment_v1), so that a failed save leaves neither half and two server
 * processes cannot open two sessions for one segment. With `owner` (the user of the call's
 * credential) nothing is stored unless the device's record names that user. Returns the session
 * id, or null when the owner was refused.
 */
async function ingestSegment(product, devId, seg, owner = null) {
  const productKey = product.get('productKey');
  const prepared = seg.entries ? seg : await prepareSegment(product, seg, devId);
  const entries = prepared.entries;
  const nowS = Math.round(Date.now() / 1000);
  let startTs = nowS;
  let endTs = nowS;
  if (entries.length) {
    startTs = Infinity;
    endTs = -Infinity;
    for (const e of entries) {
      if (e.ts < startTs) startTs = e.ts;
      if (e.ts > endTs) endTs = e.ts;
    }
  }
  const count = prepared.sessionCount === undefined ? null : prepared.sessionCount;
  const row = await db.connection().one(INGEST([
    productKey, devId, prepared.sId, prepared.isNew, new Date(startTs * 1000), new Date(endTs * 1000),
    JSON.stringify(entries), startTs, endTs, JSON.stringify(prepared.events), count, prepared.via === undefined ? null : prepared.via,
    prepared.dropped, db.newObjectId(), db.newObjectId(), owner,
  ]));
  return row.sessionId;
}

module.exports = { ingestSegment, prepareSegment, cleanEvents, checkSid, isSid, normaliseLog, MAX_LOG_ENTRIES };
