'use strict';
// Tasks, intercepts and store reviews.
/* global Parse */
const v = require('../lib/validate');
const id = require('../lib/identity');
const tasks = require('../lib/tasks');
const media = require('../lib/media');
const { define } = require('../lib/define');

const { MASTER } = id;
const RECORDING_MAX_BYTES = 45 * 1024 * 1024;
const MAX_COUNTERS = 1000;
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function checkCounters(b) {
  const events = v.obj(b, 'events', { maxKeys: MAX_COUNTERS });
  if (events === undefined) return undefined;
  for (const [name, c] of Object.entries(events)) {
    const ok = name.length > 0 && name.length <= 256 && Array.isArray(c) && c.length >= 1 && c.length <= 2
      && c.every((x) => typeof x === 'number' && Number.isFinite(x) && x >= 0);
    if (!ok) v.fail(`"events"."${name.slice(0, 40)}" must be [count, last time]`);
  }
  return events;
}

async function interceptOf(productKey, interceptId) {
  const o = await new Parse.Query('Intercept').equalTo('productKey', productKey).equalTo('objectId', interceptId).first(MASTER);
  if (!o) v.fail('unknown intercept');
  return o;
}

async function packOf(productKey, packId) {
  const o = await new Parse.Query('SurveyPack').equalTo('productKey', productKey).equalTo('objectId', packId).first(MASTER);
  if (!o) v.fail('unknown survey pack');
  return o;
}

define('getMyTasks', async (b) => {
  const who = await id.device(b);
  const events = checkCounters(b);
  let counters = who.device.get('eventCounters') || {};
  if (events !== undefined && JSON.stringify(events) !== JSON.stringify(counters)) {
    counters = events;
    who.device.set('eventCounters', events);
    await who.device.save(null, MASTER);
  }
  return tasks.offerFor(who.product, who.device, counters);
});

define('setInterceptShown', async (b) => {
  const who = await id.device(b);
  const interceptId = v.objectId(b, 'interceptId', { required: true });
  await interceptOf(who.productKey, interceptId);
  who.device.addUnique('shownIntercepts', interceptId);
  const ev = new Parse.Object('InterceptEvent');
  ev.set({ productKey: who.productKey, devId: who.devId, interceptId, kind: 'shown' });
  await Promise.all([who.device.save(null, MASTER), ev.save(null, MASTER)]);
  return { shown: interceptId };
});

define('setInterceptResult', async (b) => {
  const who = await id.device(b);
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
  const rec = new Parse.Object('InterceptResult');
  rec.set({ productKey: who.productKey, devId: who.devId, interceptId, type });
  if (email !== undefined) rec.set('email', email);
  if (phone !== undefined) rec.set('phone', phone);
  if (recording) {
    const stored = media.store(recording, kind);
    rec.set({ media: stored.name, bytes: stored.bytes });
  }
  who.device.addUnique('shownIntercepts', interceptId);
  await Promise.all([rec.save(null, MASTER), who.device.save(null, MASTER)]);
  return { resultId: rec.id };
});

define('respondToIntercept', async (b) => {
  const who = await id.device(b);
  const details = v.jsonValue(b, 'details', { maxBytes: 16384 });
  const rec = new Parse.Object('InterceptResponse');
  rec.set({ productKey: who.productKey, devId: who.devId, detailsJson: JSON.stringify(details === undefined ? null : details) });
  await rec.save(null, MASTER);
  return { received: true };
});

define('createStoreReview', async (b) => {
  const who = await id.device(b);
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

define('getSurveyPack', async (b) => {
  const who = await id.device(b);
  const packId = v.objectId(b, 'packId', { required: true });
  const pack = await packOf(who.productKey, packId);
  return { response: await tasks.packEntry(pack) };
});

module.exports = { packOf };
