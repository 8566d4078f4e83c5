'use strict';
// Session logs. A device sends its log in segments: each segment has its own id ("sId") and a
// flag "new" that says whether it opens a new session or continues the previous one after a
// short background. Segments are stored as sent (one record per device and segment id, so a
// re-sent segment replaces itself instead of being counted twice) and joined into sessions:
// a "new" segment opens a session; a continuing one joins the device's latest session that
// started no later than the segment itself, or opens one when there is none.
/* global Parse */
const v = require('./validate');
const views = require('./views');
const { MASTER, withLock } = require('./identity');

const MAX_LOG_ENTRIES = 10000;
const MAX_EVENTS = 10000;
const SID_RE = /^[A-Za-z0-9_-]{1,64}$/;
const TS_MAX = 1e11; // seconds since 1970; anything larger is a unit error

function checkTs(ts, where) {
  if (typeof ts !== 'number' || !Number.isFinite(ts) || ts < 0 || ts > TS_MAX) {
    v.fail(`${where}: timestamp must be seconds since 1970`);
  }
  return Math.round(ts);
}

/**
 * Checks a session log and resolves screen names to view ids. Entries become
 * {k: "visit", viewId, ts} | {k: "background", ts}; an id the product does not know stays
 * {k: "visit", viewId, ts, unknown: true}.
 */
async function normaliseLog(product, log, field) {
  if (!Array.isArray(log)) v.fail(`"${field}" must be an array`);
  if (log.length > MAX_LOG_ENTRIES) v.fail(`"${field}" has more than ${MAX_LOG_ENTRIES} entries`);
  const dict = await views.loadDict(product);
  const out = [];
  for (let i = 0; i < log.length; i++) {
    const e = log[i];
    const where = `"${field}"[${i}]`;
    if (!Array.isArray(e)) v.fail(`${where} must be an array`);
    if (e.length === 2 && typeof e[0] === 'number') {
      if (!Number.isInteger(e[0]) || e[0] < 0) v.fail(`${where}: view id must be a non-negative integer`);
      const ts = checkTs(e[1], where);
      if (e[0] === 0) out.push({ k: 'background', ts });
      else out.push({ k: 'visit', viewId: e[0], ts, ...(dict.byId.has(e[0]) ? {} : { unknown: true }) });
    } else if (e.length === 3 && typeof e[0] === 'string' && e[2] === 'X') {
      const ts = checkTs(e[1], where);
      const viewId = await views.ensureView(product, e[0]);
      out.push({ k: 'visit', viewId, ts });
    } else {
      v.fail(`${where} must be [viewId, time], [screenName, time, "X"] or [0, time]`);
    }
  }
  return out;
}

function checkEvents(list, field) {
  if (list === undefined || list === null) return [];
  if (!Array.isArray(list)) v.fail(`"${field}" must be an array of strings`);
  if (list.length > MAX_EVENTS) v.fail(`"${field}" has more than ${MAX_EVENTS} entries`);
  for (const e of list) {
    if (typeof e !== 'string' || e.length === 0 || e.length > 256) v.fail(`"${field}" must hold event names (1..256 characters)`);
  }
  return list;
}

function checkSid(sId, field) {
  if (typeof sId !== 'string' || !SID_RE.test(sId)) v.fail(`"${field}" must be a segment id (1..64 letters, digits, "-" or "_")`);
  return sId;
}

/** Checks a segment's log (names resolved to view ids) before anything is stored. */
async function prepareSegment(product, seg) {
  return { ...seg, entries: await normaliseLog(product, seg.log, seg.logField) };
}

/** Stores a prepared segment and stitches it into a session. Returns the session id. */
async function ingestSegment(product, devId, seg) {
  const productKey = product.get('productKey');
  const entries = seg.entries || await normaliseLog(product, seg.log, seg.logField);
  const nowS = Math.round(Date.now() / 1000);
  const startTs = entries.length ? entries[0].ts : nowS;
  const endTs = entries.length ? entries[entries.length - 1].ts : nowS;

  return withLock(`device:${productKey}:${devId}`, async () => {
    let segment = await new Parse.Query('SessionSegment')
      .equalTo('productKey', productKey).equalTo('devId', devId).equalTo('sId', seg.sId).first(MASTER);
    let session = null;
    if (segment) {
      session = await new Parse.Query('Session').get(segment.get('sessionId'), MASTER).catch(() => null);
    } else if (!seg.isNew) {
      session = await new Parse.Query('Session')
        .equalTo('productKey', productKey).equalTo('devId', devId)
        .lessThanOrEqualTo('startedAt', new Date(startTs * 1000))
        .descending('startedAt').first(MASTER);
    }
    if (!session) {
      session = new Parse.Object('Session');
      session.set({ productKey, devId, startedAt: new Date(startTs * 1000), endedAt: new Date(endTs * 1000), segmentCount: 0 });
    }
    if (startTs * 1000 < session.get('startedAt').getTime()) session.set('startedAt', new Date(startTs * 1000));
    if (endTs * 1000 > session.get('endedAt').getTime()) session.set('endedAt', new Date(endTs * 1000));
    if (!segment) session.increment('segmentCount');
    await session.save(null, MASTER);

    if (!segment) segment = new Parse.Object('SessionSegment');
    segment.set({
      productKey, devId, sessionId: session.id, sId: seg.sId, isNew: seg.isNew, log: entries,
      startTs, endTs, events: seg.events, sessionCount: seg.sessionCount, via: seg.via,
    });
    await segment.save(null, MASTER);
    return session.id;
  });
}

module.exports = { ingestSegment, prepareSegment, checkEvents, checkSid, normaliseLog };
