'use strict';
// Session start, kill replies, session logs, events, attributes, screen names and screenshots.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const crypto = require('node:crypto');
const { report, call, callError, callRefused, newDevice, nowS, sql, raw, JPEG, TEST_PRODUCT, DEMO_CLIENT } = require('./helpers');


test('setSDKUser assigns a device id and answers every field the SDK applies', async () => {
  const { reply } = await newDevice();
  assert.match(reply.devId, /^[a-f0-9]{32}$/);
  for (const k of ['viewVer', 'screenVer', 'sessionCount']) assert.equal(typeof reply[k], 'number', k);
  assert.equal(typeof reply.viewDic, 'object');
  assert.ok(Array.isArray(reply.screenArr));
  assert.equal(typeof reply.customViewDic, 'object');
  assert.equal(reply.sessionCount, 1);
  assert.equal(reply.storeReviewType, 'advanced');
  assert.match(reply.storeReviewSurveyId, /^[A-Za-z0-9]{10}$/);
});

test('a known device keeps its id; an id the product does not know gets a fresh one', async () => {
  const { reply, base } = await newDevice();
  const again = await call('setSDKUser', { ...base, UUID: 'u', viewVer: reply.viewVer, screenVer: reply.screenVer });
  assert.equal(again.devId, reply.devId);
  assert.equal(again.sessionCount, 2);
  // The same id under another product is a stranger there.
  const elsewhere = await call('setSDKUser', { aKey: 'vld-review-native', cKey: DEMO_CLIENT, devId: reply.devId, UUID: 'u' });
  assert.notEqual(elsewhere.devId, reply.devId);
  assert.equal(elsewhere.storeReviewType, 'native');
  assert.ok(!('storeReviewSurveyId' in elsewhere));
});

test('kill lists answer "clientKilled" / "productKilled" as the error text', async () => {
  const cases = [
    ['vld-killed-client-product', 'vld-killed-client', /^clientKilled$/],
    ['vld-killed-product', DEMO_CLIENT, /^productKilled$/],
  ];
  for (const [aKey, cKey, pattern] of cases) {
    await callError('setSDKUser', { aKey, cKey, os: 'ios', viewVer: 0, screenVer: 0, UUID: 'u' }, pattern);
    await callError('getMyTasks', { aKey, cKey, os: 'ios', devId: 'a'.repeat(32) }, pattern);
  }
});

test('setSDKUser rejects bad input with a message naming the field', async () => {
  const ok = { aKey: TEST_PRODUCT, cKey: DEMO_CLIENT, os: 'ios', viewVer: 0, screenVer: 0, UUID: 'u' };
  const cases = [
    [{ ...ok, aKey: undefined }, /"aKey" is required/],
    [{ ...ok, cKey: undefined }, /"cKey" is required/],
    [{ ...ok, aKey: 'no-such-product' }, /unknown product key/],
    [{ ...ok, cKey: 'vld-killed-client' }, /client key does not match/],
    [{ ...ok, UUID: undefined }, /"UUID" is required/],
    [{ ...ok, viewVer: 'one' }, /"viewVer" must be an integer/],
    [{ ...ok, devId: 'x;drop table' }, /"devId" has an invalid format/],
  ];
  for (const [body, pattern] of cases) await callError('setSDKUser', body, pattern);
});

test('a device is who its credential says: another product or another device id in the body is refused', async () => {
  const { base, headers } = await newDevice();
  await callRefused('getMyTasks', { ...base, aKey: 'vld-demo-product' }, headers);
  await callRefused('logEvent', { ...base, devId: 'f'.repeat(32), type: 'event', name: 'x', ts: nowS() }, headers);
  // The body need not name the device at all: the credential does.
  await call('getMyTasks', { ...base, devId: undefined }, headers);
});

test('session segments are stitched by "new" and "sId", re-sent segments replace themselves, and the report shows the visits in order', async () => {
  const { base, devId } = await newDevice();
  const t = nowS() - 3600;
  const viewA = `StitchA${crypto.randomBytes(3).toString('hex')}`;
  const viewB = `StitchB${crypto.randomBytes(3).toString('hex')}`;
  const { viewDic } = await call('setViewName', { ...base, viewName: viewA });
  const idA = viewDic[viewA];
  // Segment 1 opens the session: a resolved visit, an unresolved one, a background marker.
  const seg1 = { ...base, sId: 'seg1aaaaaaaa', new: true, sessionCount: 1, log: [[idA, t], [viewB, t + 5, 'X'], [0, t + 9]] };
  const r1 = await call('logSession', seg1);
  assert.equal(r1.entries, 3);
  // Sent again (the reply was lost): no second segment.
  assert.equal((await call('logSession', seg1)).sessionId, r1.sessionId);
  // Segment 2 continues after a short background; segment 3 starts a new session.
  const r2 = await call('logSession', { ...base, sId: 'seg2bbbbbbbb', new: false, sessionCount: 1, log: [[idA, t + 20], [0, t + 30]], currentEvents: ['buy'] });
  assert.equal(r2.sessionId, r1.sessionId);
  const r3 = await call('logSession', { ...base, sId: 'seg3cccccccc', new: true, sessionCount: 2, log: [[idA, t + 2000]] });
  assert.notEqual(r3.sessionId, r1.sessionId);
  // An undelivered segment can also arrive with the next session start.
  const r4 = await call('setSDKUser', { ...base, UUID: 'u', prevSData: [[idA, t + 3000]], prevSId: 'seg4dddddddd', prevSIsNew: false, currentEvents: [] });
  assert.equal(r4.devId, devId);

  const text = report();
  const mine = text.split('\n').filter((l) => l.includes(`session=${r1.sessionId}`) && /^(visit|background) /.test(l));
  assert.deepEqual(mine.map((l) => l.replace(/ ts=\S+/, '').replace(/ viewId=\d+/, '')), [
    `visit session=${r1.sessionId} seq=1 view="${viewA}"`,
    `visit session=${r1.sessionId} seq=2 view="${viewB}"`,
    `background session=${r1.sessionId} seq=3`,
    `visit session=${r1.sessionId} seq=4 view="${viewA}"`,
    `background session=${r1.sessionId} seq=5`,
  ]);
  assert.match(text, new RegExp(`^session id=${r1.sessionId} devId=${devId} .* segments=2$`, 'm'));
  assert.match(text, new RegExp(`^session id=${r3.sessionId} devId=${devId} .* segments=2$`, 'm'));
});

test('a segment that cannot be stored leaves no session behind, and the resent segment opens one', async () => {
  const { base, devId } = await newDevice();
  assert.match(devId, /^[A-Za-z0-9_-]+$/);
  const db = sql();
  const fn = `vld_refuse_${crypto.randomBytes(4).toString('hex')}`;
  // The database refuses this device's segments, after its session row has been written.
  await db.none(`CREATE FUNCTION ${fn}() RETURNS trigger LANGUAGE plpgsql AS $body$
    BEGIN IF NEW."devId" = '${devId}' THEN RAISE EXCEPTION 'segment refused'; END IF; RETURN NEW; END $body$`);
  await db.none(`CREATE TRIGGER ${fn} BEFORE INSERT ON "SessionSegment" FOR EACH ROW EXECUTE FUNCTION ${fn}()`);
  const segment = { ...base, sId: 'segfailaaaa1', new: true, sessionCount: 7, log: [[0, nowS() - 60]] };
  try {
    const r = await raw('logSession', segment);
    assert.ok(!(r.json && 'result' in r.json), `logSession answered ${r.text.slice(0, 200)}`);
  } finally {
    await db.none(`DROP TRIGGER ${fn} ON "SessionSegment"; DROP FUNCTION ${fn}()`);
  }
  const stored = () => db.one(`SELECT
      (SELECT count(*)::int FROM "Session" WHERE "productKey" = $1 AND "devId" = $2) AS sessions,
      (SELECT count(*)::int FROM "SessionSegment" WHERE "productKey" = $1 AND "devId" = $2) AS segments,
      (SELECT "sessionStarts" FROM "Device" WHERE "productKey" = $1 AND "devId" = $2) AS starts`, [TEST_PRODUCT, devId]);
  assert.deepEqual(await stored(), { sessions: 0, segments: 0, starts: 1 });
  await call('logSession', segment);
  assert.deepEqual(await stored(), { sessions: 1, segments: 1, starts: 7 });
});

test('logSession refuses only a body of another shape', async () => {
  const { base } = await newDevice();
  const ok = { ...base, sId: 'abcdefabcdef', new: true, log: [] };
  const cases = [
    [{ ...ok, log: undefined }, /"log" is required/],
    [{ ...ok, log: 'visits' }, /"log" must be an array/],
    [{ ...ok, sId: '' }, /"sId"/],
    [{ ...ok, new: 'yes' }, /"new" must be true or false/],
  ];
  for (const [body, pattern] of cases) await callError('logSession', body, pattern);
  assert.equal((await call('logSession', ok)).entries, 0);
});

test('whatever a session log holds, the call is answered and the device\'s next session is stored', async () => {
  const t = nowS() - 600;
  const tag = crypto.randomBytes(3).toString('hex');
  const longName = `Long${tag}${'x'.repeat(300)}`;
  const cases = [
    ['a screen name over 200 characters', [[longName, t, 'X']], 1, 0],
    ['control characters in a name', [[`Tab\t${tag}\u0001`, t, 'X']], 1, 0],
    ['a log over 10,000 entries', Array.from({ length: 10005 }, (_, i) => [0, t + i]), 10000, 5],
    ['malformed entries', [[1], ['A', 'soon', 'X'], [-1, t], [2, 1e13], ['', t, 'X'], 'x', [0, t]], 1, 6],
    ['events of any kind', [[0, t]], 1, 2, [7, '', 'e'.repeat(300), 'buy.now$']],
  ];
  for (const [what, log, entries, dropped, currentEvents] of cases) {
    const { base, devId } = await newDevice();
    const sId = `seg${crypto.randomBytes(6).toString('hex')}`;
    // Once inside the next session start, once as a record of its own.
    const start = await call('setSDKUser', { ...base, UUID: 'u', prevSData: log, prevSId: sId, prevSIsNew: true, currentEvents });
    assert.equal(start.devId, devId, what);
    const r = await call('logSession', { ...base, sId: `${sId}b`, new: true, sessionCount: 2, log, currentEvents });
    assert.deepEqual([r.entries, r.dropped], [entries, dropped], what);
    const next = await call('logSession', { ...base, sId: `${sId}c`, new: true, sessionCount: 3, log: [[0, t + 20000]] });
    const text = report();
    for (const id of [r.sessionId, next.sessionId]) assert.match(text, new RegExp(`^session id=${id} devId=${devId} `, 'm'), what);
    assert.match(text, new RegExp(`^segment session=\\S+ sId=${sId} new=true entries=${entries}${dropped ? ` dropped=${dropped}` : ''}$`, 'm'), what);
  }
  // Entries a device's full log could not keep are counted with the segment; anything but a count is ignored.
  for (const [logDropped, dropped] of [[7, 7], [-3, 0], ['9', 0], [1.5, 0]]) {
    const { base } = await newDevice();
    const r = await call('logSession', { ...base, sId: `seg${crypto.randomBytes(6).toString('hex')}`, new: true, log: [[0, t]], logDropped });
    assert.equal(r.dropped, dropped, `logDropped ${logDropped}`);
  }
  // A cleaned name is the same view for every device and call that reports it.
  const { base } = await newDevice();
  const { viewDic } = await call('setViewName', { ...base, viewName: longName });
  const cleaned = longName.slice(0, 200);
  assert.ok(Number.isInteger(viewDic[cleaned]));
  assert.equal((await call('setViewName', { ...base, viewName: `${cleaned}more` })).viewDic[cleaned], viewDic[cleaned]);
  const escaped = (await call('setViewName', { ...base, viewName: `Tab\t${tag}\u0001` })).viewDic;
  assert.ok(Number.isInteger(escaped[`Tab\\u0009${tag}\\u0001`]), JSON.stringify(Object.keys(escaped).filter((k) => k.includes(tag))));
});

test('the session count a device is given never goes below one it reported', async () => {
  const { base, reply } = await newDevice();
  assert.equal(reply.sessionCount, 1);
  // Sessions after a long background are counted by the device between two launches.
  await call('logSession', { ...base, sId: `cnt${crypto.randomBytes(6).toString('hex')}`, new: true, sessionCount: 7, log: [] });
  assert.equal((await call('setSDKUser', { ...base, UUID: 'u' })).sessionCount, 8);
  await call('logSession', { ...base, sId: `cnt${crypto.randomBytes(6).toString('hex')}`, new: true, sessionCount: 3, log: [] });
  assert.equal((await call('setSDKUser', { ...base, UUID: 'u' })).sessionCount, 9);
});

test('events, error logs, user ids and attributes are stored for the device and shown in the report', async () => {
  const { base, devId } = await newDevice();
  const ts = nowS();
  const ev = await call('logEvent', { ...base, type: 'event', name: 'purchase', os: 'ios', ts });
  assert.match(ev.eventId, /^[A-Za-z0-9]{10}$/);
  await call('logEvent', { ...base, type: 'url', text: 'https://shop.example/item?id=7', os: 'ios', ts });
  await callError('logEvent', { ...base, type: 'event', ts }, /"name" is required/);
  await callError('logEvent', { ...base, type: 'url', ts }, /"text" is required/);
  await callError('logEvent', { ...base, type: 'event', name: 'x' }, /"ts" is required/);
  assert.deepEqual(await call('errorLog', { ...base, ts }), { received: true });
  assert.deepEqual(await call('reportForDirtyLog', base), { received: true });

  assert.deepEqual(await call('setClientUserId', { ...base, userId: 'customer-42' }), { userId: 'customer-42' });
  assert.deepEqual(await call('logUserAttributes', { ...base, attributes: { plan: 'gold' } }), { plan: 'gold' });
  assert.deepEqual(await call('logUserAttributes', { ...base, attributes: { visits: 3 } }), { visits: 3 });
  await callError('logUserAttributes', { ...base, attributes: {} }, /at least one/);
  await callError('logUserAttributes', { ...base, attributes: 'plan' }, /"attributes" must be an object/);

  const text = report();
  assert.match(text, new RegExp(`^device devId=${devId} .*userId="customer-42"`, 'm'));
  assert.match(text, new RegExp(`^event devId=${devId} ts=\\S+ type="event" name="purchase" text=-$`, 'm'));
  assert.match(text, new RegExp(`^event devId=${devId} ts=\\S+ type="url" name=- text="https://shop.example/item\\?id=7"$`, 'm'));
  assert.match(text, new RegExp(`^attribute devId=${devId} name="plan" value="gold"$`, 'm'));
  assert.match(text, new RegExp(`^attribute devId=${devId} name="visits" value=3$`, 'm'));
});

test('the report lists events of the same second in the order they were stored', async () => {
  const { base, devId } = await newDevice();
  const ts = nowS();
  const names = Array.from({ length: 30 }, (_, i) => `step-${String(i).padStart(2, '0')}`);
  for (const name of names) await call('logEvent', { ...base, type: 'event', name, os: 'ios', ts });
  const listed = report().split('\n').filter((line) => line.startsWith(`event devId=${devId} `))
    .map((line) => line.match(/ name="([^"]*)"/)[1]);
  assert.deepEqual(listed, names);
});

test('a report sent again under its "reportId" is stored once and answered as the first time; one without is stored per call', async () => {
  const { base, devId } = await newDevice();
  const other = await newDevice();
  const ts = nowS();
  const rid = () => crypto.randomUUID().replaceAll('-', '');
  const event = (name, extra) => ({ ...base, type: 'event', name, ts, ...extra });

  const once = rid();
  const first = await call('logEvent', event('ev-once', { reportId: once }));
  assert.deepEqual(await call('logEvent', event('ev-once', { reportId: once })), first);
  // Two tries at once (two server processes) still store one record; another device may use the same id.
  const raced = rid();
  const [a, b] = await Promise.all([call('logEvent', event('ev-raced', { reportId: raced })), call('logEvent', event('ev-raced', { reportId: raced }))]);
  assert.equal(a.eventId, b.eventId);
  await call('logEvent', { ...other.base, type: 'event', name: 'ev-once', ts, reportId: once });
  // Without an id (older SDKs) each call is a record of its own.
  await call('logEvent', event('ev-plain'));
  await call('logEvent', event('ev-plain'));
  const errorId = rid();
  for (let i = 0; i < 2; i++) {
    assert.deepEqual(await call('errorLog', { ...base, error: 'err-once', ts, reportId: errorId }), { received: true });
    assert.deepEqual(await call('respondToIntercept', { ...base, details: { once: true }, reportId: errorId }), { received: true });
  }
  await callError('logEvent', event('x', { reportId: 'a b' }), /"reportId" has an invalid format/);
  await callError('logEvent', event('x', { reportId: 7 }), /"reportId" must be a string/);

  const lines = report().split('\n');
  const count = (prefix, dev, needle) => lines.filter((l) => l.startsWith(`${prefix} devId=${dev} `) && l.includes(needle)).length;
  assert.equal(count('event', devId, 'name="ev-once"'), 1);
  assert.equal(count('event', devId, 'name="ev-raced"'), 1);
  assert.equal(count('event', devId, 'name="ev-plain"'), 2);
  assert.equal(count('event', other.devId, 'name="ev-once"'), 1);
  assert.equal(count('error', devId, 'text="err-once"'), 1);
  assert.equal(count('intercept-response', devId, '"once":true'), 1);
});

test('every call a device queues accepts the "reportId" it carries', async () => {
  const { base, headers } = await newDevice();
  const calls = [
    ['setClientUserId', { ...base, userId: 'with-id' }],
    ['logUserAttributes', { ...base, attributes: { plan: 'gold' } }],
    ['setCustomViewName', { aKey: TEST_PRODUCT, os: 'ios', original: 'ReportIdScreen', custom: 'Report id screen' }],
    ['setDefaultSurveyView', { aKey: TEST_PRODUCT, os: 'ios', viewName: 'ReportIdScreen' }],
    ['removeAllDB', { ...base }],
  ];
  for (const [fn, body] of calls) await call(fn, { ...body, reportId: crypto.randomUUID().replaceAll('-', '') }, headers);
});

test('any attribute name or value a host app sets is answered and kept, cleaned where it must be', async () => {
  const { base, devId } = await newDevice();
  // [sent name, sent value, stored name, stored value]; undefined: the entry is left out.
  const cases = [
    ['cart.total', 12.5, 'cart.total', 12.5],
    ['$plan', 'gold', '$plan', 'gold'],
    ['a.$b.c', 'x', 'a.$b.c', 'x'],
    ['__proto__', 'p', '__proto__', 'p'],
    ['tab\there', 1, 'tab\\u0009here', 1],
    ['n'.repeat(300), 2, 'n'.repeat(128), 2],
    ['note', 'v'.repeat(5000), 'note', 'v'.repeat(1024)],
    ['flag', true, 'flag', true],
    ['list', [1, 2], undefined, undefined],
    ['nested', { a: 1 }, undefined, undefined],
    ['', 'empty name', undefined, undefined],
  ];
  const sent = {};
  const expected = {};
  for (const [name, value, storedName, storedValue] of cases) {
    Object.defineProperty(sent, name, { value, enumerable: true });
    if (storedName !== undefined) Object.defineProperty(expected, storedName, { value: storedValue, enumerable: true });
  }
  const reply = await call('logUserAttributes', { ...base, attributes: sent });
  // Parse's encoding of a reply drops a key named "__proto__"; it is stored (see the report).
  const { __proto__: unsent, ...answerable } = JSON.parse(JSON.stringify(expected));
  assert.equal(unsent, 'p');
  assert.deepEqual(reply, answerable);
  // Nothing left to keep is an answer too, and the stored ones change like any other.
  assert.deepEqual(await call('logUserAttributes', { ...base, attributes: { nothing: null } }), {});
  assert.deepEqual(await call('logUserAttributes', { ...base, attributes: { flag: false } }), { flag: false });
  assert.deepEqual(await call('logUserAttributes', { ...base, attributes: { $plan: 'silver' } }), { $plan: 'silver' });

  const text = report();
  for (const [name, value] of [['cart.total', 12.5], ['$plan', 'silver'], ['a.$b.c', 'x'], ['__proto__', 'p'], ['flag', false]]) {
    assert.ok(text.includes(`attribute devId=${devId} name=${JSON.stringify(name)} value=${JSON.stringify(value)}\n`), name);
  }
  assert.doesNotMatch(text, new RegExp(`^attribute devId=${devId} name="(list|nested|nothing)"`, 'm'));
});

test('attributes stored by an older server in the object field are kept when new ones arrive', async () => {
  const { base, devId } = await newDevice();
  await sql().none('UPDATE "Device" SET "attributes" = $1::jsonb WHERE "productKey" = $2 AND "devId" = $3',
    [JSON.stringify({ plan: 'gold', visits: 3 }), TEST_PRODUCT, devId]);
  assert.match(report(), new RegExp(`^attribute devId=${devId} name="plan" value="gold"$`, 'm'));
  await call('logUserAttributes', { ...base, attributes: { 'cart.size': 2, visits: 4 } });
  const lines = report().split('\n').filter((l) => l.startsWith(`attribute devId=${devId} `));
  assert.deepEqual(lines, [
    `attribute devId=${devId} name="cart.size" value=2`,
    `attribute devId=${devId} name="plan" value="gold"`,
    `attribute devId=${devId} name="visits" value=4`,
  ]);
});

test('screen names get stable view ids; custom titles and default survey screens are kept per product', async () => {
  const a = await newDevice();
  const b = await newDevice();
  const name = `Screen${crypto.randomBytes(4).toString('hex')}`;
  const r1 = await call('setViewName', { ...a.base, viewName: name });
  const r2 = await call('setViewName', { ...b.base, viewName: name });
  assert.equal(r1.viewDic[name], r2.viewDic[name]);
  assert.ok(Number.isInteger(r1.viewDic[name]) && r1.viewDic[name] > 0);
  assert.ok(r1.viewVer > a.reply.viewVer);
  // A later session start hands out the new dictionary.
  const fresh = await call('setSDKUser', { ...a.base, UUID: 'u', viewVer: a.reply.viewVer });
  assert.equal(fresh.viewDic[name], r1.viewDic[name]);
  assert.equal(fresh.viewVer, r2.viewVer);
  await callError('setViewName', { ...a.base, viewName: '' }, /"viewName" is required/);

  const title = `Title ${crypto.randomBytes(3).toString('hex')}`;
  const dic = await call('setCustomViewName', { aKey: TEST_PRODUCT, os: 'ios', original: 'ProductScreen', custom: title }, a.headers);
  assert.ok(dic.ProductScreen.includes(title));
  const again = await call('setCustomViewName', { aKey: TEST_PRODUCT, os: 'ios', original: 'ProductScreen', custom: title }, a.headers);
  assert.equal(again.ProductScreen.filter((t) => t === title).length, 1);
  assert.ok((await call('setSDKUser', { ...a.base, UUID: 'u' })).customViewDic.ProductScreen.includes(title));
  await callError('setCustomViewName', { aKey: TEST_PRODUCT, os: 'ios', original: 'ProductScreen' }, /"custom" is required/, a.headers);
  // Screen names are the host's class names: "." and a leading "$" are names like any other.
  const tag = crypto.randomBytes(3).toString('hex');
  const originals = [`Settings.General${tag}`, `$Root${tag}`, `a.$b${tag}`];
  for (const original of originals) {
    const reply = await call('setCustomViewName', { aKey: TEST_PRODUCT, os: 'ios', original, custom: title }, b.headers);
    assert.deepEqual(reply[original], [title]);
  }
  const dicNow = (await call('setSDKUser', { ...a.base, UUID: 'u' })).customViewDic;
  assert.deepEqual(originals.map((o) => dicNow[o]), [[title], [title], [title]]);

  assert.deepEqual(await call('setDefaultSurveyView', { viewName: 'HomeScreen', os: 'ios', aKey: TEST_PRODUCT }, a.headers), { defaultSurveyView: 'HomeScreen' });
  await callError('setDefaultSurveyView', { viewName: 'HomeScreen', os: 'ios', aKey: 'vld-killed-product' }, /^productKilled$/, a.headers);
});

test('one screenshot is kept per view id and the screen list follows', async () => {
  const a = await newDevice();
  const b = await newDevice();
  const name = `Shot${crypto.randomBytes(4).toString('hex')}`;
  const first = await call('logScreenShot', { ...a.base, viewName: name, base64: JPEG.toString('base64') });
  assert.equal(first.stored, true);
  assert.ok(first.screenArr.includes(first.viewId));
  const second = await call('logScreenShot', { ...b.base, viewName: name, base64: JPEG.toString('base64') });
  assert.equal(second.stored, false);
  assert.equal(second.screenVer, first.screenVer);
  assert.equal((await call('setSDKUser', { ...b.base, UUID: 'u' })).screenArr.includes(first.viewId), true);
  // Pictures whose length leaves one or two "=" of padding are Base64 like any other.
  for (const extra of [1, 2]) {
    const padded = Buffer.concat([JPEG, Buffer.alloc(extra)]).toString('base64');
    assert.ok(padded.endsWith('='.repeat(3 - extra)));
    assert.equal((await call('logScreenShot', { ...a.base, viewName: `${name}-${extra}`, base64: padded })).stored, true);
  }
  const jpeg64 = JPEG.toString('base64');
  const cases = [
    [{ base64: undefined }, /"base64" is required/],
    [{ base64: 'not base64!' }, /not valid Base64/],
    // Characters the decoder would read as Base64url, stop at, or skip.
    ...['-', '_', '=', ' ', '\n', '*', 'é'].map((c) => [{ base64: `${jpeg64.slice(0, 8)}${c}${jpeg64.slice(9)}` }, /not valid Base64/]),
    [{ base64: `${jpeg64.slice(0, -4)}A===` }, /not valid Base64/],
    [{ base64: Buffer.from('plain text here').toString('base64') }, /JPEG or PNG/],
    [{ base64: Buffer.alloc(4 * 1024 * 1024 + 10, 0xff).toString('base64') }, /larger than 4194304 bytes/],
  ];
  for (const [extra, pattern] of cases) await callError('logScreenShot', { ...a.base, viewName: name, ...extra }, pattern);
  const line = new RegExp(`^screenshot viewId=${first.viewId} view="${name}" devId=${a.devId} bytes=${JPEG.length} file=(\\S+)$`, 'm').exec(report());
  assert.ok(line);
  const stored = execFileSync('node', [path.join(__dirname, '..', 'tools', 'admin.js'), 'media', line[1]]);
  assert.ok(stored.equals(JPEG));
});

test('removeAllDB erases only the device whose credential it carries, and the credential with it', async () => {
  const a = await newDevice();
  const b = await newDevice();
  await call('logEvent', { ...a.base, type: 'event', name: 'gone', ts: nowS() });
  await call('logEvent', { ...b.base, type: 'event', name: 'kept', ts: nowS() });
  // The SDK's own body names only the product: the credential says which device.
  const erased = await call('removeAllDB', { aKey: TEST_PRODUCT }, a.headers);
  assert.equal(erased.removed, true);
  await callRefused('getMyTasks', a.base, a.headers);
  await call('getMyTasks', b.base);
  // The erased installation starting again with its secret is a new device, as a new install would be.
  const again = await call('setSDKUser', { ...a.base, UUID: 'u' });
  assert.notEqual(again.devId, a.devId);
  const text = report();
  assert.ok(!text.includes(a.devId));
  assert.match(text, new RegExp(`^event devId=${b.devId} .*name="kept"`, 'm'));
});
