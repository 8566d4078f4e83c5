'use strict';
// Usage records: session start, session logs, events, user ids and attributes, screen names,
// screenshots and erasure.
/* global Parse */
const v = require('../lib/validate');
const id = require('../lib/identity');
const views = require('../lib/views');
const sessions = require('../lib/sessions');
const media = require('../lib/media');
const { define } = require('../lib/define');

const { MASTER } = id;
const SCREENSHOT_MAX_BYTES = 4 * 1024 * 1024;
const MAX_ATTRIBUTES_PER_CALL = 50;
const MAX_ATTRIBUTES_PER_DEVICE = 500;
const MAX_CUSTOM_CLASSES = 1000;
const MAX_CUSTOM_TITLES = 100;
const MAX_DEFAULT_VIEWS = 100;

async function viewState(productKey) {
  const product = await id.loadProduct(productKey);
  const dict = await views.loadDict(product);
  const shots = await views.loadShots(product);
  return {
    viewVer: product.get('viewVer') || 0,
    viewDic: dict.viewDic,
    screenVer: product.get('screenVer') || 0,
    screenArr: shots.screenArr,
  };
}

define('setSDKUser', async (b) => {
  const product = await id.product(b, { requireClientKey: true });
  const productKey = product.get('productKey');
  v.int(b, 'viewVer', { min: 0 });
  v.int(b, 'screenVer', { min: 0 });
  const facts = {
    uuid: v.str(b, 'UUID', { required: true, max: 128 }),
    userId: v.str(b, 'userId', { max: 256 }),
    locale: v.str(b, 'locale', { max: 64 }),
    timeZone: v.str(b, 'timeZoneStr', { max: 64 }),
    carrier: v.str(b, 'carrier', { max: 128 }),
    deviceModel: v.str(b, 'deviceModel', { max: 128 }),
    bundleId: v.str(b, 'bundleId', { max: 256 }),
    os: v.str(b, 'os', { max: 32 }),
  };
  const claimed = v.str(b, 'devId', { max: 64, pattern: id.DEV_RE });

  let prev = null;
  if (v.has(b, 'prevSData')) {
    prev = {
      log: v.arr(b, 'prevSData', { required: true }),
      logField: 'prevSData',
      sId: sessions.checkSid(b.prevSId, 'prevSId'),
      isNew: v.bool(b, 'prevSIsNew') !== false,
      events: sessions.checkEvents(b.currentEvents, 'currentEvents'),
      via: 'setSDKUser',
    };
    prev = await sessions.prepareSegment(product, prev);
  }

  // A device keeps the id it was given; an id this product does not know (a wiped server, or
  // an id of another product) gets a fresh device instead of being adopted.
  let device = claimed
    ? await new Parse.Query('Device').equalTo('productKey', productKey).equalTo('devId', claimed).first(MASTER)
    : null;
  if (!device) {
    device = new Parse.Object('Device');
    device.set({
      devId: id.newDeviceId(), productKey, clientKey: product.get('clientKey'), attributes: {},
      eventCounters: {}, shownIntercepts: [], completedPacks: [], sessionStarts: 0, dirtyLogReports: 0,
    });
  }
  for (const [k, val] of Object.entries(facts)) if (val !== undefined) device.set(k, val);
  device.set('lastSeen', new Date());
  device.increment('sessionStarts');
  await device.save(null, MASTER);

  if (prev) {
    prev.sessionCount = undefined;
    await sessions.ingestSegment(product, device.get('devId'), prev);
  }

  const state = await viewState(productKey);
  const fresh = await id.loadProduct(productKey);
  const reply = {
    devId: device.get('devId'),
    ...state,
    customViewDic: fresh.get('customViewDic') || {},
    sessionCount: device.get('sessionStarts'),
  };
  if (fresh.get('storeReviewType')) reply.storeReviewType = fresh.get('storeReviewType');
  if (fresh.get('storeReviewSurveyId')) reply.storeReviewSurveyId = fresh.get('storeReviewSurveyId');
  return reply;
});

define('logSession', async (b) => {
  const who = await id.device(b);
  const seg = {
    log: v.arr(b, 'log', { required: true }),
    logField: 'log',
    sId: sessions.checkSid(b.sId, 'sId'),
    isNew: v.bool(b, 'new', { required: true }),
    sessionCount: v.int(b, 'sessionCount', { min: 0 }),
    events: sessions.checkEvents(b.currentEvents, 'currentEvents'),
    via: 'logSession',
  };
  const sessionId = await sessions.ingestSegment(who.product, who.devId, seg);
  return { sessionId, entries: seg.log.length };
});

define('reportForDirtyLog', async (b) => {
  const who = await id.device(b);
  who.device.increment('dirtyLogReports');
  await who.device.save(null, MASTER);
  return { received: true };
});

define('logEvent', async (b) => {
  const who = await id.device(b);
  const type = v.str(b, 'type', { required: true, max: 32 });
  const name = v.str(b, 'name', { required: type === 'event', max: 256 });
  const text = v.str(b, 'text', { required: type === 'url', max: 4096 });
  const values = v.obj(b, 'values', { maxKeys: 100 });
  if (values !== undefined) v.jsonValue(b, 'values', { maxBytes: 16384 });
  const ts = v.num(b, 'ts', { required: true, min: 0, max: 1e11 });
  const event = new Parse.Object('Event');
  event.set({ productKey: who.productKey, devId: who.devId, type, ts: new Date(Math.round(ts) * 1000) });
  if (name !== undefined) event.set('name', name);
  if (text !== undefined) event.set('text', text);
  if (values !== undefined) event.set('valuesJson', JSON.stringify(values));
  await event.save(null, MASTER);
  return { eventId: event.id };
});

define('errorLog', async (b) => {
  const who = await id.device(b);
  // The SDK fills "error" from a field that error replies may not carry, so it is optional.
  const error = v.str(b, 'error', { max: 4096, allowControl: true });
  const ts = v.num(b, 'ts', { min: 0, max: 1e11 });
  const rec = new Parse.Object('ErrorLog');
  rec.set({
    productKey: who.productKey, devId: who.devId, error: error === undefined ? '' : error,
    ts: new Date(ts === undefined ? Date.now() : Math.round(ts) * 1000),
  });
  await rec.save(null, MASTER);
  return { received: true };
});

define('setClientUserId', async (b) => {
  const who = await id.device(b);
  const userId = v.str(b, 'userId', { required: true, max: 256 });
  who.device.set('userId', userId);
  await who.device.save(null, MASTER);
  return { userId };
});

define('logUserAttributes', async (b) => {
  const who = await id.device(b);
  const attributes = v.obj(b, 'attributes', { required: true, maxKeys: MAX_ATTRIBUTES_PER_CALL });
  const names = Object.keys(attributes);
  if (names.length === 0) v.fail('"attributes" must name at least one attribute');
  for (const name of names) {
    if (name.length === 0 || name.length > 128 || /[\u0000-\u001f\u007f]/.test(name) || name.includes('.') || name.startsWith('$')) {
      v.fail(`attribute name "${name.slice(0, 40)}" is not allowed (1..128 characters, no ".", no leading "$")`);
    }
    const val = attributes[name];
    const ok = (typeof val === 'string' && val.length <= 1024) || (typeof val === 'number' && Number.isFinite(val));
    if (!ok) v.fail(`attribute "${name}" must be a string (up to 1024 characters) or a number`);
  }
  return id.withLock(`device:${who.productKey}:${who.devId}`, async () => {
    await who.device.fetch(MASTER);
    const merged = { ...(who.device.get('attributes') || {}), ...attributes };
    if (Object.keys(merged).length > MAX_ATTRIBUTES_PER_DEVICE) v.fail(`a device keeps at most ${MAX_ATTRIBUTES_PER_DEVICE} attributes`);
    who.device.set('attributes', merged);
    await who.device.save(null, MASTER);
    return { ...attributes };
  });
});

define('setDefaultSurveyView', async (b) => {
  const product = await id.product(b);
  const viewName = views.checkName(b.viewName);
  await id.withLock(`product:${product.get('productKey')}`, async () => {
    const fresh = await id.loadProduct(product.get('productKey'), { fresh: true });
    const list = fresh.get('defaultSurveyViews') || [];
    if (!list.includes(viewName) && list.length < MAX_DEFAULT_VIEWS) {
      fresh.addUnique('defaultSurveyViews', viewName);
      await fresh.save(null, MASTER);
    }
  });
  return { defaultSurveyView: viewName };
});

define('setCustomViewName', async (b) => {
  const product = await id.product(b);
  const original = v.str(b, 'original', { required: true, max: 200 });
  const custom = v.str(b, 'custom', { required: true, max: 200 });
  const key = product.get('productKey');
  return id.withLock(`product:${key}`, async () => {
    const fresh = await id.loadProduct(key, { fresh: true });
    const dic = { ...(fresh.get('customViewDic') || {}) };
    const titles = Array.isArray(dic[original]) ? [...dic[original]] : [];
    if (!titles.includes(custom)) {
      if (!dic[original] && Object.keys(dic).length >= MAX_CUSTOM_CLASSES) v.fail(`at most ${MAX_CUSTOM_CLASSES} screen classes may carry custom titles`);
      if (titles.length >= MAX_CUSTOM_TITLES) v.fail(`a screen class carries at most ${MAX_CUSTOM_TITLES} custom titles`);
      titles.push(custom);
      dic[original] = titles;
      fresh.set('customViewDic', dic);
      await fresh.save(null, MASTER);
      id.loadProduct(key, { fresh: true }).catch(() => {});
    }
    return dic;
  });
});

// Classes that hold records of one device, erased by "removeAllDB".
const DEVICE_CLASSES = ['Session', 'SessionSegment', 'Event', 'ErrorLog', 'InterceptEvent', 'InterceptResult',
  'InterceptResponse', 'SurveyAnswer', 'Review', 'Upload', 'Recording', 'Screenshot'];

async function eraseDevice(product, device) {
  const productKey = product.get('productKey');
  const devId = device.get('devId');
  let removed = 0;
  let shots = 0;
  for (const cls of DEVICE_CLASSES) {
    for (;;) {
      const batch = await new Parse.Query(cls).equalTo('productKey', productKey).equalTo('devId', devId).limit(500).find(MASTER);
      if (batch.length === 0) break;
      for (const o of batch) if (o.get('media')) media.remove(o.get('media'));
      await Parse.Object.destroyAll(batch, MASTER);
      removed += batch.length;
      if (cls === 'Screenshot') shots += batch.length;
    }
  }
  await device.destroy(MASTER);
  // Screenshots this device gave are gone, so the screen list changes and another device
  // will be asked for them.
  if (shots > 0) { await id.bumpProduct(product, 'screenVer'); views.forget(productKey); }
  return removed + 1;
}

define('removeAllDB', async (b) => {
  const product = await id.product(b);
  // The SDK's body names only the product. Erasing a product's data on such a request would
  // let any installation wipe every other one, so the server erases a device's records only
  // when the device names itself with its "devId"; otherwise it answers that it kept them.
  const devId = v.str(b, 'devId', { max: 64, pattern: id.DEV_RE });
  if (devId === undefined) return { removed: false, records: 0, reason: 'no "devId" given: server records kept' };
  const device = await new Parse.Query('Device').equalTo('productKey', product.get('productKey')).equalTo('devId', devId).first(MASTER);
  if (!device) v.fail('unknown device');
  const records = await id.withLock(`device:${product.get('productKey')}:${devId}`, () => eraseDevice(product, device));
  return { removed: true, records };
});

define('setViewName', async (b) => {
  const who = await id.device(b);
  const viewName = views.checkName(b.viewName);
  await views.ensureView(who.product, viewName);
  return viewState(who.productKey);
});

define('logScreenShot', async (b) => {
  const who = await id.device(b);
  const viewName = views.checkName(b.viewName);
  const bytes = v.base64(b, 'base64', { required: true, maxBytes: SCREENSHOT_MAX_BYTES });
  const kind = media.sniff(bytes);
  if (kind !== 'jpg' && kind !== 'png') v.fail('"base64" must hold a JPEG or PNG image');
  const viewId = await views.ensureView(who.product, viewName);
  const stored = await views.addScreenshot(who.product, viewId, viewName, who.devId, () => media.store(bytes, kind));
  const state = await viewState(who.productKey);
  return { viewId, stored, screenVer: state.screenVer, screenArr: state.screenArr };
});

module.exports = { eraseDevice };
