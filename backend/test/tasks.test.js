'use strict';
// Tasks, intercepts and store reviews.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { report, call, callError, newDevice, sql, MP4, TEST_PRODUCT, DEMO_CLIENT } = require('./helpers');


test('getMyTasks answers intercepts and survey packs in the shapes the SDK reads', async () => {
  const { base } = await newDevice();
  const tasks = await call('getMyTasks', { ...base, events: { purchase: [2, 1700000000] } });
  assert.deepEqual(tasks.availableIntercepts.map((i) => i.type), ['contact', 'recording']);
  const [contact, recording] = tasks.availableIntercepts;
  for (const i of tasks.availableIntercepts) {
    assert.match(i.objectId, /^[A-Za-z0-9]{10}$/);
    assert.equal(typeof i.title, 'string');
    assert.equal(typeof i.desc, 'string');
  }
  assert.deepEqual(contact.options, { phone: true, email: true });
  assert.deepEqual(recording.options.tasks.length, 2);
  assert.equal(recording.options.maxLength, 60);

  const packs = tasks.availableSurveys;
  assert.deepEqual(packs.map((p) => [p.packType, p.promtView.iOS || null]), [
    ['inapp', 'CatalogueScreen'], ['survey', null], ['inapp', null],
  ]);
  for (const p of packs) {
    assert.ok(p.sectionCount >= 1 && p.questionCount >= 1, JSON.stringify(p));
    assert.equal(typeof p.isRequired, 'boolean');
  }
  await callError('getMyTasks', { ...base, events: 'purchase' }, /"events" must be an object/);
});

test('a product with more than a hundred tasks offers every one, in order, to the devices each is meant for', async () => {
  const productKey = `vld-many-tasks-${crypto.randomBytes(4).toString('hex')}`;
  const COUNT = 101;
  const { insert } = require('../cloud/lib/db');
  await sql().tx(async (t) => {
    await insert(t, 'Product', {
      productKey, clientKey: DEMO_CLIENT, name: 'Many tasks', offerIntercepts: true, offerSurveys: true, viewVer: 0, screenVer: 0,
    });
    // Stored in reverse so that the answer's order comes from "order", not from the table.
    for (let i = COUNT - 1; i >= 0; i--) {
      const last = i === COUNT - 1;
      await insert(t, 'Intercept', {
        productKey, title: `I${i}`, type: 'contact', options: { email: true }, active: true, order: i,
        audience: last ? { attributes: { 'cart.tier': 'gold' } } : undefined,
      });
      await insert(t, 'SurveyPack', {
        productKey, title: `P${i}`, packType: 'survey', promtView: {}, active: true, role: 'task', order: i,
        audience: last ? { events: { $checkout: 2 } } : undefined,
      });
    }
  });
  const titles = (r) => [r.availableIntercepts.map((x) => x.title), r.availableSurveys.map((x) => x.title)];
  const range = (n, prefix) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);
  const { base } = await newDevice(productKey);
  assert.deepEqual(titles(await call('getMyTasks', { ...base, events: {} })), [range(COUNT - 1, 'I'), range(COUNT - 1, 'P')]);
  await call('logUserAttributes', { ...base, attributes: { 'cart.tier': 'gold' } });
  assert.deepEqual(titles(await call('getMyTasks', { ...base, events: { $checkout: [2, 1700000000] } })), [range(COUNT, 'I'), range(COUNT, 'P')]);
});

test('getMyTasks keeps answering whatever event names and counters a device reports', async () => {
  const { base } = await newDevice();
  const many = Object.fromEntries(Array.from({ length: 1500 }, (_, i) => [`event${i}`, [i, 1700000000]]));
  const cases = [
    ['names with "." and "$"', { 'cart.add': [1, 1700000000], $open: [2, 1700000000], purchase: [2, 1700000000] }],
    ['more than 1,000 names', { purchase: [2, 1700000000], ...many }],
    ['counters of another shape', { purchase: [2, 1700000000], bad: 'two', worse: [-1], nested: [{}] }],
  ];
  for (const [what, events] of cases) {
    const first = await call('getMyTasks', { ...base, events });
    // The counters were stored and are read back on the next call without "events".
    const next = await call('getMyTasks', base);
    assert.deepEqual(next, first, what);
    assert.deepEqual(first.availableIntercepts.map((i) => i.type), ['contact', 'recording'], what);
  }
  // The device goes on: its next session start and session are stored.
  await call('setSDKUser', { ...base, UUID: 'u' });
  const next = await call('logSession', { ...base, sId: `after${Date.now()}`, new: true, log: [[0, Math.round(Date.now() / 1000)]] });
  assert.match(report(), new RegExp(`^session id=${next.sessionId} devId=${base.devId} `, 'm'));
});

test('a product offers only the tasks it was seeded with; review packs are never offered as tasks', async () => {
  const { base, reply } = await newDevice('vld-review-default');
  assert.deepEqual(await call('getMyTasks', base), { availableIntercepts: [], availableSurveys: [] });
  const advanced = await newDevice('vld-review-advanced');
  const review = await call('getSurveyPack', { ...advanced.base, packId: advanced.reply.storeReviewSurveyId });
  assert.equal(review.response.objectId, advanced.reply.storeReviewSurveyId);
  assert.equal(review.response.packType, 'inapp');
  assert.deepEqual((await call('getMyTasks', advanced.base)).availableSurveys, []);
  assert.equal(reply.storeReviewType, 'default');
  // A pack of another product is unknown here.
  await callError('getSurveyPack', { ...base, packId: advanced.reply.storeReviewSurveyId }, /unknown survey pack/);
});

test('an intercept that was shown is not offered again to that device', async () => {
  const a = await newDevice();
  const b = await newDevice();
  const [first] = (await call('getMyTasks', a.base)).availableIntercepts;
  assert.deepEqual(await call('setInterceptShown', { ...a.base, interceptId: first.objectId }), { shown: first.objectId });
  assert.ok(!(await call('getMyTasks', a.base)).availableIntercepts.some((i) => i.objectId === first.objectId));
  assert.ok((await call('getMyTasks', b.base)).availableIntercepts.some((i) => i.objectId === first.objectId));
  await callError('setInterceptShown', { ...a.base, interceptId: 'nosuchthing' }, /unknown intercept/);
  await callError('setInterceptShown', a.base, /"interceptId" is required/);
});

test('intercept results: contact details and recordings are checked and stored', async () => {
  const { base, devId } = await newDevice();
  const [contact, recording] = (await call('getMyTasks', base)).availableIntercepts;
  const ok = { ...base, interceptId: contact.objectId, type: 'contact' };
  assert.match((await call('setInterceptResult', { ...ok, contactInfo: { email: 'ann@example.org', phone: '+44 20 7946 0000' } })).resultId, /^[A-Za-z0-9]{10}$/);
  await call('setInterceptResult', ok); // neither field asked for
  const movie = { ...base, interceptId: recording.objectId, type: 'recording', base64: MP4.toString('base64'), reportId: 'take-0001' };
  const withVideo = await call('setInterceptResult', movie);
  assert.ok(withVideo.resultId);
  // A movie sent again because its reply was lost is the result stored the first time.
  assert.equal((await call('setInterceptResult', movie)).resultId, withVideo.resultId);
  const cases = [
    [{ ...ok, type: 'recording' }, /does not match the intercept/],
    [{ ...ok, contactInfo: { email: 'not-an-address' } }, /"email" has an invalid format/],
    [{ ...ok, contactInfo: {} }, /neither "email" nor "phone"/],
    [{ ...ok, contactInfo: { fax: '123' } }, /unknown key "fax"/],
    [{ ...ok, base64: MP4.toString('base64') }, /only a "recording" intercept/],
    [{ ...base, interceptId: recording.objectId, type: 'recording', base64: Buffer.from('no movie').toString('base64') }, /MP4 or QuickTime/],
  ];
  for (const [body, pattern] of cases) await callError('setInterceptResult', body, pattern);

  assert.deepEqual(await call('respondToIntercept', { ...base, details: { accepted: true, note: 'later' } }), { received: true });
  await callError('respondToIntercept', { ...base, details: 'x'.repeat(20000) }, /larger than 16384 bytes/);

  const text = report();
  assert.match(text, new RegExp(`^intercept-result devId=${devId} interceptId=${contact.objectId} type="contact" email="ann@example.org" phone="\\+44 20 7946 0000" recordingBytes=0 file=-$`, 'm'));
  assert.match(text, new RegExp(`^intercept-result devId=${devId} interceptId=${recording.objectId} type="recording" email=- phone=- recordingBytes=${MP4.length} file=[a-f0-9]{32}\\.mp4$`, 'm'));
  assert.match(text, new RegExp(`^intercept-response devId=${devId} details={"accepted":true,"note":"later"}$`, 'm'));
});

test('store reviews carry a rating of 1 to 5 and optional feedback or answers', async () => {
  const { base, devId } = await newDevice();
  assert.ok((await call('createStoreReview', { ...base, rating: 5 })).reviewId);
  await call('createStoreReview', { ...base, rating: 2, feedback: 'Too slow\non old phones' });
  await call('createStoreReview', { ...base, rating: 4, answers: { q1: [4] } });
  for (const [extra, pattern] of [
    [{}, /"rating" is required/],
    [{ rating: 0 }, /between 1 and 5/],
    [{ rating: 3.5 }, /must be an integer/],
    [{ rating: 3, feedback: 7 }, /"feedback" must be a string/],
  ]) await callError('createStoreReview', { ...base, ...extra }, pattern);
  const text = report();
  assert.match(text, new RegExp(`^review devId=${devId} rating=2 feedback="Too slow\\\\non old phones" answers=-$`, 'm'));
  assert.match(text, new RegExp(`^review devId=${devId} rating=4 feedback=- answers={"q1":\\[4\\]}$`, 'm'));
});
