'use strict';
// Tasks, intercepts and store reviews.
/* global Parse */
const v = require('../lib/validate');
const id = require('../lib/identity');
const tasks = require('../lib/tasks');
const media = require('../lib/media');
const db = require('../lib/db');
const { define } = require('../lib/define');

const { MASTER } = id;
const RECORDING_MAX_BYTES = 45 * 1024 * 1024;
const MAX_COUNTERS = 1000;
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/**
 * The device's event counters {name: [count, last time]}. Entries of another shape are left out
 * and counters past the first MAX_COUNTERS are ignored; the call is refused only when "events"
 * is not an object at all. Names may hold any character: the counters are kept as JSON text.
 */
function cleanCounters(b) {
  const events = v.obj(b, 'events');
  if (events === undefined) return undefined;
  const out = v.dictionary();
  let kept = 0;
  for (const [name, c] of Object.entries(events)) {
    if (kept >= MAX_COUNTERS) break;
    const ok = name.length > 0 && name.length <= 256 && Array.isArray(c) && c.length >= 1 && c.length <= 2
      && c.every((x) => typeof x === 'number' && Number.isFinite(x) && x >= 0);
    if (!ok) continue;
    out[name] = c;
    kept += 1;
  }
  return out;
}


// New counters are stored, and the device's record read, in one statement that also checks the
// record against the call's credential; only counters as stored already need the record read apart.
const SET_COUNTERS = db.prepared('vld_set_counters', `UPDATE "Device" SET "eventCountersJson" = $4, "updatedAt" = now()
  WHERE "productKey" = $1 AND "devId" = $2 AND "credentialUser" = $3 AND "eventCountersJson" IS DISTINCT FROM $4
  RETURNING "objectId", "devId", "attributesJson", "attributes", "shownIntercepts", "completedPacks", "taskSeenAt"`);

async function interceptOf(productKey, interceptId) {
  const o = await new Parse.Query('Intercept').equalTo('productKey', productKey).equalTo('objectId', interceptId).first(MASTER);
  if (!o) v.fail('unknown intercept');
  return o;
}

/**
 * A pack the calling device may be served: an active one of its product, or the survey its product
 * names for store reviews (never a task, so never switched on). A paused pack answers as one that
 * does not exist, so a device that kept its id learns nothing from it and can store nothing in it.
 */
async function packOf(who, packId) {
  const o = await new Parse.Query('SurveyPack').equalTo('productKey', who.productKey).equalTo('objectId', packId).first(MASTER);
  if (!o || (o.get('active') !== true && packId !== who.product.get('storeReviewSurveyId'))) v.fail('unknown survey pack');
  return o;
}

define('getMyTasks', async (b, request) => {
  const who = await id.caller(b, request);
  const events = cleanCounters(b);
  if (events !== undefined) {
    const row = await db.connection().oneOrNone(SET_COUNTERS([who.productKey, who.devId, who.userId, JSON.stringify(events)]));
    if (row) return tasks.offerFor(who.product, id.recordOf(row), events);
  }
  const { record } = await id.device(b, request);
  return tasks.offerFor(who.product, record, events === undefined ? v.storedObject(record, 'eventCountersJson') : events);
});

define('setInterceptShown', async (b, request) => {
  const who = await id.device(b, request);
  const interceptId = v.objectId(b, 'interceptId', { required: true });
  await interceptOf(who.productKey, interceptId);
  who.device.addUnique('shownIntercepts', interceptId);
  const ev = new Parse.Object('InterceptEvent');
  ev.set({ productKey: who.productKey, devId: who.devId, interceptId, kind: 'shown' });
  await Promise.all([who.device.save(null, MASTER), ev.save(null, MASTER), tasks.sawTask(who.device)]);
  return { shown: interceptId };
});

define('setInterceptResult', async (b, request) => {
  const who = await id.device(b, request);
  const interceptId = v.objectId(b, 'interceptId', { required: true });
  const type = v.str(b, 'type', { required: true, max: 32 });
  const intercept = await interceptOf(who.productKey, interceptId);
  if (type !== intercept.get('type')) v.fail('"type" does not match the intercept');
  const contact = v.obj(b, 'contactInfo', { maxKeys: 2 });
  let email;
  let phone;
  if (contact !== undefined) {
    for (const k of Object.keys(contact)) if (k !== 'email' && k !== 'phone') v.fail(`"contactInfo" has an unknown key "${k.slice(0, 40)}"`);
    email = v.str(contact, 'email', { max: 254, pattern: EMAIL_RE });
    phone = v.str(contact, 'phone', { max: 64 });
    if (email === undefined && phone === undefined) v.fail('"contactInfo" holds neither "email" nor "phone"');
  }
  const recording = v.base64(b, 'base64', { maxBytes: RECORDING_MAX_BYTES });
  let kind = null;
  if (recording) {
    if (type !== 'recording') v.fail('only a "recording" intercept carries a recording');
    kind = media.sniff(recording);
    if (!['mp4', 'mov'].includes(kind)) v.fail('"base64" must hold an MP4 or QuickTime movie');
  }
  const reportId = v.reportId(b);
  // The result and its recording are stored together or not at all.
  const resultId = await db.tx(async (t) => {
    // A result sent again because its reply was lost is the one stored the first time.
    if (reportId !== undefined) {
      const first = await t.oneOrNone('SELECT "objectId" FROM "InterceptResult" WHERE "productKey" = $1 AND "devId" = $2 AND "reportId" = $3',
        [who.productKey, who.devId, reportId]);
      if (first) return first.objectId;
    }
    const fields = { productKey: who.productKey, devId: who.devId, interceptId, type, email, phone, reportId };
    if (recording) Object.assign(fields, { media: media.newName(kind), bytes: recording.length });
    const objectId = await db.insert(t, 'InterceptResult', fields);
    if (recording) await media.storeAs(t, fields.media, recording, who.productKey, who.devId);
    return objectId;
  });
  who.device.addUnique('shownIntercepts', interceptId);
  await Promise.all([who.device.save(null, MASTER), tasks.sawTask(who.device)]);
  return { resultId };
});

define('respondToIntercept', async (b, request) => {
  const who = await id.caller(b, request);
  const details = v.jsonValue(b, 'details', { maxBytes: 16384 });
  // Once per "reportId": a repeated response stores nothing more.
  const { objectId } = await db.insertReport('InterceptResponse', {
    productKey: who.productKey, devId: who.devId, detailsJson: JSON.stringify(details === undefined ? null : details), reportId: v.reportId(b),
  }, who.userId);
  if (objectId === null) id.noCredential();
  return { received: true };
});

define('createStoreReview', async (b, request) => {
  const who = await id.device(b, request);
  const rating = v.int(b, 'rating', { required: true, min: 1, max: 5 });
  const feedback = v.str(b, 'feedback', { max: 5000, allowControl: true });
  const answers = v.obj(b, 'answers');
  if (answers !== undefined) v.jsonValue(b, 'answers', { maxBytes: 65536 });
  const rec = new Parse.Object('Review');
  rec.set({ productKey: who.productKey, devId: who.devId, rating });
  if (feedback !== undefined) rec.set('feedback', feedback);
  if (answers !== undefined) rec.set('answersJson', JSON.stringify(answers));
  await rec.save(null, MASTER);
  return { reviewId: rec.id };
});

define('getSurveyPack', async (b, request) => {
  const who = await id.device(b, request);
  const packId = v.objectId(b, 'packId', { required: true });
  const pack = await packOf(who, packId);
  return { response: await tasks.packEntry(pack) };
});

module.exports = { packOf };
