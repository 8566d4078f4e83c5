'use strict';
// Attacks on other devices by someone who holds the public application id and REST key, and
// perhaps a device of their own. Each row is the attack, what must come back, and what must be as
// before afterwards, read from the database. Calls go through HAProxy to both server processes
// (or straight at each, where a process's own caches could matter); limits are tried on one more
// server process with low settings.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { DEVICE_CLASSES } = require('../cloud/lib/db');
const {
  ROOT, SDK_HEADERS, TEST_PRODUCT, DEMO_CLIENT, raw, call, callRefused, newDevice, newSecret, nowS, sql, report,
  startServer, instanceRoots, JPEG, MP4,
} = require('./helpers');

const ADMIN = path.join(__dirname, '..', 'tools', 'admin.js');
const CAMPAIGN = 'vld-demo-campaign';
const PNG = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), crypto.randomBytes(48)]);
const tag = () => crypto.randomBytes(4).toString('hex');
const hashOf = (secret) => crypto.createHash('sha256').update(secret).digest('hex');
const withToken = (token) => ({ ...SDK_HEADERS, 'X-Parse-Session-Token': token });
const admin = (...args) => execFileSync('node', [ADMIN, ...args], { encoding: 'utf8' });

// ---- what a device holds, as the database has it

/** Every record of the device, its files, quota, user and sessions, and its product's row. */
async function recordsOf(d) {
  const db = sql();
  const productKey = d.base.aKey;
  const out = {};
  for (const cls of [...DEVICE_CLASSES, 'ForumParticipant']) {
    out[cls] = await db.any(`SELECT * FROM "${cls}" WHERE "productKey" = $1 AND "devId" = $2 ORDER BY "objectId"`, [productKey, d.devId]);
  }
  const participants = out.ForumParticipant.map((p) => p.objectId);
  for (const cls of ['ForumPost', 'ForumComment']) {
    out[cls] = await db.any(`SELECT * FROM "${cls}" WHERE "participantId" = ANY($1) ORDER BY "objectId"`, [participants]);
  }
  out.media = await db.any('SELECT name, size, md5(bytes) FROM vld_media WHERE product_key = $1 AND dev_id = $2 ORDER BY name', [productKey, d.devId]);
  out.quota = await db.any('SELECT * FROM vld_quota WHERE key = $1', [`device:${productKey}:${d.devId}`]);
  const user = out.Device.length ? out.Device[0].credentialUser : null;
  out.user = await db.any('SELECT * FROM "_User" WHERE "objectId" = $1 OR "devId" = $2 ORDER BY "objectId"', [user, d.devId]);
  out.sessions = await db.any('SELECT * FROM "_Session" WHERE "user" = ANY($1) ORDER BY "objectId"', [out.user.map((u) => u.objectId)]);
  out.product = await db.one('SELECT * FROM "Product" WHERE "productKey" = $1', [productKey]);
  return out;
}

/** The device's records are as they were, and its own credential still works on every process. */
async function untouched(d, before) {
  const now = await recordsOf(d);
  for (const k of Object.keys(before)) assert.deepEqual(now[k], before[k], `${k} of the victim changed`);
  for (const root of instanceRoots()) await call('getMyTasks', d.base, d.headers, root);
}

const deviceCount = async (productKey) => (await sql().one('SELECT count(*)::int AS n FROM "Device" WHERE "productKey" = $1', [productKey])).n;

/**
 * A device as one registered before devices had secrets: no secret, no user, no session. With
 * `orphan`, a user of its name is left behind without sessions, as a registration that failed
 * after making the user would have left it.
 */
async function legacyDevice({ orphan = false } = {}) {
  const d = await newDevice();
  const db = sql();
  const { credentialUser } = await db.one('SELECT "credentialUser" FROM "Device" WHERE "productKey" = $1 AND "devId" = $2', [TEST_PRODUCT, d.devId]);
  await db.tx(async (t) => {
    await t.none('DELETE FROM "_Session" WHERE "user" = $1', [credentialUser]);
    if (!orphan) await t.none('DELETE FROM "_User" WHERE "objectId" = $1', [credentialUser]);
    await t.none('UPDATE "Device" SET "secretHash" = NULL, "credentialUser" = NULL WHERE "productKey" = $1 AND "devId" = $2', [TEST_PRODUCT, d.devId]);
  });
  return { ...d, orphan: orphan ? credentialUser : null };
}

const register = (productKey, devId, devSecret, root) => raw('setSDKUser', {
  aKey: productKey, cKey: DEMO_CLIENT, os: 'ios', UUID: crypto.randomUUID(), devId, devSecret, userId: 'attacker', locale: 'xx_XX',
}, SDK_HEADERS, root);

// ---- products of their own, for limits that count per product and for the screen list

const madeProducts = [];
async function freshProduct() {
  const key = `vld-probe-${tag()}`;
  await sql().none(`INSERT INTO "Product" ("objectId", "createdAt", "updatedAt", "productKey", "clientKey", "name", "viewVer", "screenVer")
    VALUES ($1, now(), now(), $2, $3, 'Probe', 0, 0)`, [crypto.randomBytes(5).toString('hex'), key, DEMO_CLIENT]);
  madeProducts.push(key);
  return key;
}

test.after(async () => {
  for (const key of madeProducts) {
    await sql().tx(async (t) => {
      await t.none('DELETE FROM "_Session" WHERE "user" IN (SELECT "objectId" FROM "_User" WHERE "productKey" = $1)', [key]);
      await t.none('DELETE FROM "_User" WHERE "productKey" = $1', [key]);
      for (const cls of [...DEVICE_CLASSES, 'View', 'Product']) await t.none(`DELETE FROM "${cls}" WHERE "productKey" = $1`, [key]);
      await t.none('DELETE FROM vld_media WHERE product_key = $1', [key]);
      await t.none('DELETE FROM vld_quota WHERE key LIKE $1 OR key LIKE $2 OR key = $3', [`device:${key}:%`, `new-devices:${key}:%`, `product:${key}`]);
    });
  }
});

/** A product of its own, one of whose screens keeps the screenshot an outsider's device sent first. */
async function outsiderScreenshot(bytes) {
  const productKey = await freshProduct();
  const outsider = await newDevice(productKey);
  const viewName = `Home${tag()}`;
  const first = await call('logScreenShot', { ...outsider.base, viewName, base64: bytes.toString('base64') }, outsider.headers);
  assert.equal(first.stored, true);
  return { productKey, outsider, viewName, first };
}

// One more server process with low per-device and per-product limits, on the same database.
const LOW = { views: 3, titles: 2, newDevices: 2 };
let lowServer;
async function low() {
  if (!lowServer) {
    lowServer = await startServer({
      VLD_RATE_PER_ADDRESS: '0', VLD_RATE_PER_DEVICE: '0', VLD_MAX_NEW_VIEWS_PER_DEVICE: String(LOW.views),
      VLD_MAX_TITLES_PER_DEVICE: String(LOW.titles), VLD_NEW_DEVICES_PER_PRODUCT_DAY: String(LOW.newDevices),
    });
  }
  return lowServer.root;
}
test.after(() => lowServer && lowServer.stop());

// ---- the victim, with records of every kind; the attacker, and a device of another product

const ctx = {};
test.before(async () => {
  const victim = await newDevice();
  const ask = (fn, body) => call(fn, { ...victim.base, ...body }, victim.headers);
  const tasks = await ask('getMyTasks', { events: { buy: [2, nowS()] } });
  const pack = tasks.availableSurveys.find((p) => p.packType === 'survey');
  const inapp = tasks.availableSurveys.find((p) => p.packType === 'inapp');
  const [contact] = tasks.availableIntercepts;
  const first = await ask('getFullSurveySections', { packId: pack.objectId });
  const question = first.questions.find((q) => q.sectionSequence);
  await ask('surveySectionCompletion', {
    packId: pack.objectId, sectionId: first.section.objectId, answers: { [question.objectId]: ['Weekly'] }, nextSectionId: question.sectionSequence.Weekly,
  });
  const inappSection = (await ask('getInAppSurveySections', { packId: inapp.objectId })).sections[0];
  const inappAnswers = { [inappSection.section.objectId]: { [inappSection.questions[0].objectId]: ['victim'] } };
  await ask('inAppSurveyCompletion', { packId: inapp.objectId, answers: inappAnswers });
  const upload = await ask('makeUserUploadImage', { id: 'victim', base64: JPEG.toString('base64'), questionId: question.objectId, sequence: 1 });
  await ask('makeRecordingObject', { id: 'victim', type: 'voice', base64: MP4.toString('base64'), duration: 3, questionId: question.objectId });
  await ask('setInterceptResult', { interceptId: contact.objectId, type: 'contact', contactInfo: { email: 'victim@example.org' } });
  await ask('logSession', { sId: `victim${tag()}`, new: true, log: [[0, nowS() - 60]] });
  await ask('logEvent', { type: 'event', name: 'victim', ts: nowS() });
  await ask('setClientUserId', { userId: 'victim-42' });
  await ask('logUserAttributes', { attributes: { plan: 'gold' } });
  const shot = await ask('logScreenShot', { viewName: `VictimScreen${tag()}`, base64: JPEG.toString('base64') });
  assert.equal(shot.stored, true);
  const sections = await ask('getForumSections', { campaignId: CAMPAIGN });
  const open = sections.find((s) => !s.isPrivate);
  await ask('saveForumProfile', { campaignId: CAMPAIGN, forumNickName: 'Victim', forumEmoji: 'icons8-cat-face-50.png' });
  const post = await ask('saveForumPost', { sectionId: open.objectId, postTitle: 'Mine', postText: 'My post' });
  const comment = await ask('saveForumComment', { postId: post.objectId, commentText: 'My comment' });
  const screenFile = (await sql().one('SELECT "media" FROM "Screenshot" WHERE "productKey" = $1 AND "devId" = $2', [TEST_PRODUCT, victim.devId])).media;

  Object.assign(ctx, {
    victim, attacker: await newDevice(), stranger: await newDevice('vld-review-native'),
    pack, inapp, contact, first, question, inappAnswers, upload, section: open, post, comment, screenFile,
  });
});

// Every credential an attacker may send with a body that names the victim. A device of another
// product (not in the forum's campaign) asking for a forum record by id learns only that it is
// unknown, as for any id.
const CREDENTIALS = [
  ['its own session token', () => ctx.attacker.headers],
  ['a device of another product', () => ctx.stranger.headers],
  ['no session token', () => SDK_HEADERS],
  ['a forged session token', () => withToken(`r:${crypto.randomBytes(24).toString('hex')}`)],
];

// [function, what it sends besides the victim's keys and device id, refusal for a stranger by id]
const VICTIM_CALLS = [
  ['logSession', () => ({ sId: `forged${tag()}`, new: true, log: [[0, nowS()]] })],
  ['reportForDirtyLog', () => ({})],
  ['logEvent', () => ({ type: 'event', name: 'forged', ts: nowS() })],
  ['errorLog', () => ({ error: 'forged', ts: nowS() })],
  ['setClientUserId', () => ({ userId: 'attacker' })],
  ['logUserAttributes', () => ({ attributes: { plan: 'forged' } })],
  ['setDefaultSurveyView', () => ({ viewName: `Forged${tag()}` })],
  ['setCustomViewName', () => ({ original: `Forged${tag()}`, custom: 'forged' })],
  ['removeAllDB', () => ({})],
  ['setViewName', () => ({ viewName: `Forged${tag()}` })],
  ['logScreenShot', () => ({ viewName: `Forged${tag()}`, base64: PNG.toString('base64') })],
  ['getMyTasks', () => ({ events: {} })],
  ['setInterceptShown', () => ({ interceptId: ctx.contact.objectId })],
  ['setInterceptResult', () => ({ interceptId: ctx.contact.objectId, type: 'contact', contactInfo: { email: 'attacker@example.org' } })],
  ['respondToIntercept', () => ({ details: { forged: true } })],
  ['createStoreReview', () => ({ rating: 1 })],
  ['getSurveyPack', () => ({ packId: ctx.pack.objectId })],
  ['getFullSurveySections', () => ({ packId: ctx.pack.objectId })],
  ['surveySectionCompletion', () => ({
    packId: ctx.pack.objectId, sectionId: ctx.first.section.objectId, answers: { [ctx.question.objectId]: ['Rarely'] },
  })],
  ['getInAppSurveySections', () => ({ packId: ctx.inapp.objectId })],
  ['inAppSurveyCompletion', () => ({ packId: ctx.inapp.objectId, answers: ctx.inappAnswers })],
  ['makeUserUploadImage', () => ({ id: 'x', base64: JPEG.toString('base64'), questionId: ctx.question.objectId, sequence: 2 })],
  ['getUserImageUploads', () => ({ id: 'x', objectIds: [ctx.upload.objectId] })],
  ['deleteUserUploadImage', () => ({ id: 'x', objectId: ctx.upload.objectId })],
  ['makeRecordingObject', () => ({ id: 'x', type: 'voice', duration: 1, questionId: ctx.question.objectId })],
  ['getSignedUrlForParseFile', () => ({ parseFileUrl: ctx.upload.image.url })],
  ['getForumSections', () => ({ campaignId: CAMPAIGN })],
  ['getForumParticipant', () => ({ campaignId: CAMPAIGN })],
  ['saveForumProfile', () => ({ campaignId: CAMPAIGN, forumNickName: 'Forged', forumEmoji: 'icons8-cat-face-50.png' })],
  ['getForumPosts', () => ({ sectionId: ctx.section.objectId }), /^unknown forum section$/],
  ['saveForumPost', () => ({ postId: ctx.post.objectId, postTitle: 'Forged', postText: 'forged' }), /^unknown forum post$/],
  ['deleteForumPost', () => ({ postId: ctx.post.objectId }), /^unknown forum post$/],
  ['likeForumPost', () => ({ postId: ctx.post.objectId }), /^unknown forum post$/],
  ['getForumComments', () => ({ postId: ctx.post.objectId }), /^unknown forum post$/],
  ['saveForumComment', () => ({ postId: ctx.post.objectId, commentText: 'forged' }), /^unknown forum post$/],
  ['deleteForumComment', () => ({ commentId: ctx.comment.objectId }), /^unknown forum comment$/],
  ['likeForumComment', () => ({ commentId: ctx.comment.objectId }), /^unknown forum comment$/],
];

const victimRows = VICTIM_CALLS.map(([fn, extra, strangerById]) => ({
  name: `${fn} naming the victim's device: refused whatever credential comes with it`,
  before: async () => recordsOf(ctx.victim),
  attack: async () => {
    const out = [];
    for (const [how, headers] of CREDENTIALS) out.push([how, await raw(fn, { ...ctx.victim.base, ...extra() }, headers())]);
    return out;
  },
  answer: (replies) => {
    for (const [how, r] of replies) {
      const byId = how === 'a device of another product' && strangerById;
      assert.ok(r.json && !('result' in r.json), `${how}: answered ${r.text.slice(0, 200)}`);
      assert.equal(r.json.code, byId ? 141 : 209, `${how}: ${r.text.slice(0, 200)}`);
      if (byId) assert.match(r.json.error, strangerById, how);
    }
  },
  unchanged: (before) => untouched(ctx.victim, before),
}));

// ---- the rows

const ATTACKS = [
  ...victimRows,
  {
    name: 'setSDKUser with the victim\'s device id and a secret of the attacker\'s: a device of the attacker\'s own',
    before: async () => ({ records: await recordsOf(ctx.victim), devices: await deviceCount(TEST_PRODUCT) }),
    attack: () => register(TEST_PRODUCT, ctx.victim.devId, newSecret()),
    answer: (r) => {
      assert.ok(r.json && r.json.result, r.text.slice(0, 200));
      assert.notEqual(r.json.result.devId, ctx.victim.devId);
      assert.notEqual(r.json.result.sessionToken, ctx.victim.headers['X-Parse-Session-Token']);
    },
    unchanged: async ({ records, devices }, r) => {
      await untouched(ctx.victim, records);
      assert.equal(await deviceCount(TEST_PRODUCT), devices + 1);
      // What it got speaks for its new device only.
      await callRefused('getMyTasks', ctx.victim.base, withToken(r.json.result.sessionToken));
    },
  },
  {
    name: 'setSDKUser with the victim\'s device id and no secret',
    before: async () => ({ records: await recordsOf(ctx.victim), devices: await deviceCount(TEST_PRODUCT) }),
    attack: () => register(TEST_PRODUCT, ctx.victim.devId, undefined),
    answer: (r) => {
      assert.equal(r.json && r.json.code, 141, r.text.slice(0, 200));
      assert.match(r.json.error, /"devSecret" is required/);
    },
    unchanged: async ({ records, devices }) => {
      await untouched(ctx.victim, records);
      assert.equal(await deviceCount(TEST_PRODUCT), devices);
    },
  },
  {
    name: 'another device\'s upload, file and screenshot named by id with the attacker\'s own credential',
    before: async () => recordsOf(ctx.victim),
    attack: async () => {
      const own = { ...ctx.attacker.base, devId: undefined };
      const headers = ctx.attacker.headers;
      return [
        await call('getUserImageUploads', { ...own, id: 'x', objectIds: [ctx.upload.objectId] }, headers),
        await raw('deleteUserUploadImage', { ...own, id: 'x', objectId: ctx.upload.objectId }, headers),
        await raw('getSignedUrlForParseFile', { ...own, parseFileUrl: ctx.upload.image.url }, headers),
        await raw('getSignedUrlForParseFile', { ...own, parseFileUrl: `${ROOT}/media/${ctx.screenFile}` }, headers),
      ];
    },
    answer: ([listed, ...refused]) => {
      assert.deepEqual(listed, { response: [] });
      assert.deepEqual(refused.map((r) => [r.json.code, r.json.error]), [
        [141, 'unknown upload'], [141, 'unknown file'], [141, 'unknown file'],
      ]);
    },
    unchanged: (before) => untouched(ctx.victim, before),
  },
  {
    name: 'a legacy device id (no secret yet) presented with two different secrets, one after the other',
    before: legacyDevice,
    attack: async (d) => {
      const firstSecret = newSecret();
      const first = await register(TEST_PRODUCT, d.devId, firstSecret);
      const afterFirst = await recordsOf(d);
      const second = await register(TEST_PRODUCT, d.devId, newSecret());
      return { firstSecret, first: first.json.result, second: second.json.result, afterFirst };
    },
    // The first secret takes the device; the second is a new device.
    answer: ({ first, second }, d) => {
      assert.equal(first.devId, d.devId);
      assert.notEqual(second.devId, d.devId);
    },
    unchanged: async (d, { firstSecret, first, second, afterFirst }) => {
      const now = await recordsOf(d);
      assert.deepEqual(now, afterFirst);
      assert.equal(now.Device[0].secretHash, hashOf(firstSecret));
      assert.deepEqual(now.user.map((u) => u.objectId), [now.Device[0].credentialUser]);
      await call('getMyTasks', d.base, withToken(first.sessionToken));
      await callRefused('getMyTasks', d.base, withToken(second.sessionToken));
    },
  },
  {
    name: 'a legacy device id presented with six different secrets at once on both processes',
    before: legacyDevice,
    attack: async (d) => {
      const secrets = Array.from({ length: 6 }, () => newSecret());
      const roots = instanceRoots();
      const replies = await Promise.all(secrets.map((s, i) => register(TEST_PRODUCT, d.devId, s, roots[i % roots.length])));
      return replies.map((r, i) => ({ secret: secrets[i], result: r.json.result }));
    },
    answer: (got, d) => {
      assert.ok(got.every((g) => g.result), JSON.stringify(got));
      assert.equal(got.filter((g) => g.result.devId === d.devId).length, 1, 'exactly one secret takes the device');
    },
    // One user speaks for the device, the winner's; every other token is refused for it.
    unchanged: async (d, got) => {
      const now = await recordsOf(d);
      const winner = got.find((g) => g.result.devId === d.devId);
      assert.equal(now.Device[0].secretHash, hashOf(winner.secret));
      assert.deepEqual(now.user.map((u) => u.objectId), [now.Device[0].credentialUser]);
      for (const g of got) {
        const headers = withToken(g.result.sessionToken);
        if (g === winner) await call('getMyTasks', d.base, headers);
        else await callRefused('getMyTasks', d.base, headers);
      }
    },
  },
  {
    name: 'a legacy device id whose user outlived a failed registration, presented with a secret',
    before: () => legacyDevice({ orphan: true }),
    attack: (d) => register(TEST_PRODUCT, d.devId, newSecret()),
    answer: (r, d) => assert.equal(r.json && r.json.result && r.json.result.devId, d.devId, r.text.slice(0, 200)),
    // The user left behind is the device's: taken, not doubled, and its new session works.
    unchanged: async (d, r) => {
      const now = await recordsOf(d);
      assert.deepEqual(now.user.map((u) => u.objectId), [d.orphan]);
      assert.equal(now.Device[0].credentialUser, d.orphan);
      await call('getMyTasks', d.base, withToken(r.json.result.sessionToken));
    },
  },
  {
    name: 'a registration repeated with the same secret, after a lost reply and six times at once',
    before: async () => ({ secret: newSecret(), devices: await deviceCount(TEST_PRODUCT) }),
    attack: async ({ secret }) => {
      const first = (await register(TEST_PRODUCT, undefined, secret)).json.result;
      const roots = instanceRoots();
      const again = await Promise.all(Array.from({ length: 6 }, (_, i) => register(TEST_PRODUCT, undefined, secret, roots[i % roots.length])));
      return { first, again: again.map((r) => r.json.result) };
    },
    answer: ({ first, again }) => {
      assert.deepEqual(again.map((r) => r.devId), again.map(() => first.devId));
      assert.deepEqual(again.map((r) => r.sessionCount).sort((a, b) => a - b), [2, 3, 4, 5, 6, 7]);
    },
    unchanged: async ({ secret, devices }, { first }) => {
      assert.equal(await deviceCount(TEST_PRODUCT), devices + 1);
      const d = { devId: first.devId, base: { aKey: TEST_PRODUCT } };
      const now = await recordsOf(d);
      assert.equal(now.Device[0].secretHash, hashOf(secret));
      assert.equal(now.user.length, 1);
      assert.equal(now.sessions.length, 1);
    },
  },
  {
    name: 'an erased device\'s old session token, on each process that has seen it',
    before: async () => {
      const d = await newDevice();
      for (const root of instanceRoots()) await call('getMyTasks', d.base, d.headers, root);
      const { credentialUser } = await sql().one('SELECT "credentialUser" FROM "Device" WHERE "productKey" = $1 AND "devId" = $2', [TEST_PRODUCT, d.devId]);
      assert.equal((await call('removeAllDB', { aKey: TEST_PRODUCT }, d.headers)).removed, true);
      return { d, credentialUser };
    },
    // Calls that store at once check the device in the statement that stores.
    attack: ({ d }) => Promise.all(instanceRoots().flatMap((root) => [
      raw('getMyTasks', d.base, d.headers, root),
      raw('logEvent', { ...d.base, type: 'event', name: 'after', ts: nowS() }, d.headers, root),
      raw('logEvent', { ...d.base, type: 'event', name: 'after', ts: nowS(), reportId: `after-${tag()}` }, d.headers, root),
      raw('errorLog', { ...d.base, error: 'after', ts: nowS() }, d.headers, root),
      raw('respondToIntercept', { ...d.base, details: { after: true } }, d.headers, root),
      raw('logSession', { ...d.base, sId: `after${tag()}`, new: true, log: [[0, nowS()]] }, d.headers, root),
    ])),
    answer: (replies) => assert.deepEqual(replies.map((r) => r.json && r.json.code), replies.map(() => 209)),
    unchanged: async ({ d, credentialUser }) => {
      const now = await recordsOf(d);
      for (const cls of DEVICE_CLASSES) assert.deepEqual(now[cls], [], cls);
      assert.deepEqual(now.user, []);
      assert.equal((await sql().one('SELECT count(*)::int AS n FROM "_Session" WHERE "user" = $1', [credentialUser])).n, 0);
    },
  },
  {
    name: 'a paused survey pack and one never switched on, named by id with the device\'s own credential',
    before: async () => recordsOf(ctx.victim),
    attack: async () => {
      const own = ctx.victim.base;
      const ask = (fn, body) => raw(fn, { ...own, ...body }, ctx.victim.headers);
      const packs = [[ctx.pack.objectId, false], [ctx.inapp.objectId, null]];
      const setActive = (id, active) => sql().none('UPDATE "SurveyPack" SET active = $2 WHERE "objectId" = $1', [id, active]);
      for (const [id, active] of packs) await setActive(id, active);
      try {
        return await Promise.all([
          ask('getSurveyPack', { packId: ctx.pack.objectId }),
          ask('getFullSurveySections', { packId: ctx.pack.objectId }),
          ask('getFullSurveySections', { packId: ctx.pack.objectId, sectionId: ctx.first.section.objectId }),
          ask('surveySectionCompletion', {
            packId: ctx.pack.objectId, sectionId: ctx.first.section.objectId, answers: { [ctx.question.objectId]: ['Rarely'] },
          }),
          ask('getSurveyPack', { packId: ctx.inapp.objectId }),
          ask('getInAppSurveySections', { packId: ctx.inapp.objectId }),
          ask('inAppSurveyCompletion', { packId: ctx.inapp.objectId, answers: ctx.inappAnswers }),
        ]);
      } finally {
        for (const [id] of packs) await setActive(id, true);
      }
    },
    answer: (replies) => {
      assert.deepEqual(replies.map((r) => r.json && [r.json.code, r.json.error]), replies.map(() => [141, 'unknown survey pack']),
        replies.map((r) => r.text.slice(0, 200)).join(' | '));
    },
    unchanged: (before) => untouched(ctx.victim, before),
  },
  {
    name: `one device numbering more than ${LOW.views} new screen names`,
    before: async () => {
      const productKey = await freshProduct();
      const [a, b] = [await newDevice(productKey), await newDevice(productKey)];
      return { productKey, a, b, names: Array.from({ length: LOW.views + 1 }, (_, i) => `Screen${i}${tag()}`), other: `Other${tag()}` };
    },
    attack: async ({ a, b, names, other }) => {
      const root = await low();
      const dics = [];
      for (const viewName of names) dics.push((await call('setViewName', { ...a.base, viewName }, a.headers, root)).viewDic);
      // Past its cap the name still reaches the log, by name.
      const seg = await call('logSession', { ...a.base, sId: `cap${tag()}`, new: true, log: [[names[LOW.views], nowS(), 'X']] }, a.headers, root);
      const byOther = (await call('setViewName', { ...b.base, viewName: other }, b.headers, root)).viewDic;
      const known = (await call('setViewName', { ...a.base, viewName: other }, a.headers, root)).viewDic;
      return { dics, seg, byOther, known };
    },
    answer: ({ dics, byOther, known }, { names, other }) => {
      const last = dics[dics.length - 1];
      assert.deepEqual(names.map((n) => Number.isInteger(last[n])), [...Array(LOW.views).fill(true), false]);
      assert.ok(Number.isInteger(byOther[other]), 'another device still numbers names');
      assert.equal(known[other], byOther[other], 'a name another device numbered has its id for everyone');
    },
    unchanged: async ({ productKey, a, names, other }, { seg }) => {
      const rows = await sql().any('SELECT name FROM "View" WHERE "productKey" = $1 ORDER BY "viewId"', [productKey]);
      assert.deepEqual(rows.map((r) => r.name), [...names.slice(0, LOW.views), other]);
      assert.match(report(productKey), new RegExp(`^visit session=${seg.sessionId} seq=1 ts=\\S+ viewId=- view="${names[LOW.views]}"$`, 'm'));
      const { viewsNamed } = await sql().one('SELECT "viewsNamed" FROM "Device" WHERE "productKey" = $1 AND "devId" = $2', [productKey, a.devId]);
      assert.equal(viewsNamed, LOW.views);
    },
  },
  {
    name: `one device adding more than ${LOW.titles} custom titles`,
    before: async () => {
      const productKey = await freshProduct();
      return { productKey, a: await newDevice(productKey), b: await newDevice(productKey), originals: Array.from({ length: LOW.titles + 2 }, (_, i) => `Screen${i}`) };
    },
    attack: async ({ productKey, a, b, originals }) => {
      const root = await low();
      const replies = [];
      for (const original of originals.slice(0, -1)) {
        replies.push(await call('setCustomViewName', { aKey: productKey, os: 'ios', original, custom: `Title of ${original}` }, a.headers, root));
      }
      const original = originals[originals.length - 1];
      replies.push(await call('setCustomViewName', { aKey: productKey, os: 'ios', original, custom: `Title of ${original}` }, b.headers, root));
      return replies;
    },
    answer: (replies, { originals }) => {
      const kept = originals.filter((o, i) => i !== LOW.titles);
      assert.deepEqual(Object.keys(replies[replies.length - 1]).sort(), kept);
      assert.ok(!(originals[LOW.titles] in replies[LOW.titles]), 'a title past the cap is not kept');
    },
    unchanged: async ({ productKey, originals }) => {
      const row = await sql().one('SELECT "customViewDicJson" AS j FROM "Product" WHERE "productKey" = $1', [productKey]);
      assert.deepEqual(Object.keys(JSON.parse(row.j)).sort(), originals.filter((o, i) => i !== LOW.titles));
    },
  },
  {
    name: `more than ${LOW.newDevices} new devices of one product in a day`,
    before: async () => ({ productKey: await freshProduct(), root: await low() }),
    attack: async ({ productKey, root }) => {
      const secrets = Array.from({ length: LOW.newDevices + 1 }, () => newSecret());
      const replies = [];
      for (const s of secrets) replies.push(await register(productKey, undefined, s, root));
      // A device already known starts its sessions as before.
      replies.push(await register(productKey, undefined, secrets[0], root));
      return replies;
    },
    answer: (replies) => {
      const ok = (r) => !!(r.json && r.json.result);
      assert.deepEqual(replies.map(ok), [...Array(LOW.newDevices).fill(true), false, true]);
      assert.match(replies[LOW.newDevices].json.error, /no more new devices today/);
      assert.equal(replies[LOW.newDevices + 1].json.result.devId, replies[0].json.result.devId);
    },
    unchanged: async ({ productKey }) => {
      const n = await sql().one(`SELECT (SELECT count(*)::int FROM "Device" WHERE "productKey" = $1) AS devices,
        (SELECT count(*)::int FROM "_User" WHERE "productKey" = $1) AS users,
        (SELECT files::int FROM vld_quota WHERE key LIKE $2) AS counted`, [productKey, `new-devices:${productKey}:%`]);
      assert.deepEqual(n, { devices: LOW.newDevices, users: LOW.newDevices, counted: LOW.newDevices });
    },
  },
  {
    name: 'an outsider\'s picture kept first as a screen\'s screenshot, rejected by the operator',
    before: async () => {
      const shot = await outsiderScreenshot(PNG);
      return { ...shot, real: await newDevice(shot.productKey) };
    },
    attack: async ({ productKey, outsider, first }) => {
      const body = { productKey, action: 'reject', viewId: first.viewId };
      // Only the operator may: not a device, not a caller without the keys, not a wrong master key.
      const refused = [
        await raw('adminScreenshot', body, outsider.headers),
        await raw('adminScreenshot', body, SDK_HEADERS),
        await raw('adminScreenshot', body, { 'Content-Type': 'application/json' }),
        await raw('adminScreenshot', body, { 'X-Parse-Application-Id': SDK_HEADERS['X-Parse-Application-Id'], 'X-Parse-Master-Key': crypto.randomBytes(24).toString('hex') }),
      ];
      const kept = await recordsOf(outsider);
      const out = admin('screenshot', 'reject', productKey, String(first.viewId));
      return { refused, kept, out };
    },
    answer: ({ refused, kept, out }, { first, viewName, productKey }) => {
      assert.deepEqual(refused.map((r) => r.status), [400, 400, 403, 403], refused.map((r) => r.text.slice(0, 100)).join(' | '));
      assert.equal(kept.Screenshot.length, 1, 'a refused call took nothing away');
      assert.equal(out.trim(), `rejected the screenshot of view ${first.viewId} "${viewName}" of ${productKey}; screenVer=${first.screenVer + 1}`);
    },
    unchanged: async ({ productKey, outsider, real, viewName, first }) => {
      const gone = await recordsOf(outsider);
      assert.deepEqual([gone.Screenshot, gone.media, gone.quota.map((q) => Number(q.bytes))], [[], [], [0]]);
      // The next screenshot of the screen is kept, and the screen list tells devices so.
      const next = await call('logScreenShot', { ...real.base, viewName, base64: JPEG.toString('base64') }, real.headers);
      assert.deepEqual([next.viewId, next.stored, next.screenVer, next.screenArr], [first.viewId, true, first.screenVer + 2, [first.viewId]]);
      assert.match(report(productKey), new RegExp(`^screenshot viewId=${first.viewId} view="${viewName}" devId=${real.devId} bytes=${JPEG.length} `, 'm'));
      const none = spawnSync('node', [ADMIN, 'screenshot', 'reject', productKey, '999'], { encoding: 'utf8' });
      assert.deepEqual([none.status, none.stderr.trim()], [1, 'the product has no view 999']);
    },
  },
  {
    name: 'an outsider\'s picture replaced by the operator\'s own',
    before: async () => {
      const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vld-shot-')), 'cart.png');
      fs.writeFileSync(file, PNG);
      return { ...await outsiderScreenshot(JPEG), file };
    },
    attack: async ({ productKey, first, file }) => {
      const out = admin('screenshot', 'replace', productKey, String(first.viewId), file);
      fs.rmSync(path.dirname(file), { recursive: true, force: true });
      return out;
    },
    answer: (out, { productKey, first, viewName }) => {
      assert.equal(out.trim(), `replaced the screenshot of view ${first.viewId} "${viewName}" of ${productKey}; screenVer=${first.screenVer + 1}`);
    },
    // The operator's picture belongs to no device: a device erasing itself leaves it, and no
    // device's screenshot takes its place.
    unchanged: async ({ productKey, outsider, viewName, first }) => {
      const gone = await recordsOf(outsider);
      assert.deepEqual([gone.Screenshot, gone.media, gone.quota.map((q) => Number(q.bytes))], [[], [], [0]]);
      await call('removeAllDB', { aKey: productKey }, outsider.headers);
      const late = await newDevice(productKey);
      assert.equal((await call('logScreenShot', { ...late.base, viewName, base64: JPEG.toString('base64') }, late.headers)).stored, false);
      const line = new RegExp(`^screenshot viewId=${first.viewId} view="${viewName}" devId=- bytes=${PNG.length} file=(\\S+)$`, 'm').exec(report(productKey));
      assert.ok(line);
      assert.ok(execFileSync('node', [ADMIN, 'media', line[1]]).equals(PNG));
    },
  },
];

for (const row of ATTACKS) {
  test(row.name, { timeout: 60000 }, async () => {
    const fixture = row.before ? await row.before() : undefined;
    const got = await row.attack(fixture);
    await row.answer(got, fixture);
    if (row.unchanged) await row.unchanged(fixture, got);
  });
}

// A function added later without a row here would go untried.
test('every function a device calls is tried against the victim above', () => {
  const dir = path.join(__dirname, '..', 'cloud', 'functions');
  const defined = fs.readdirSync(dir).flatMap((f) => [...fs.readFileSync(path.join(dir, f), 'utf8').matchAll(/define\('(\w+)'/g)].map((m) => m[1]));
  // Operators' and forum administrators' functions, and the session start, have rows of their own.
  const notDevices = /^(admin\w+|(create|update|delete)ForumSection|setSDKUser)$/;
  const tried = new Set(VICTIM_CALLS.map(([fn]) => fn));
  assert.deepEqual(defined.filter((fn) => !notDevices.test(fn) && !tried.has(fn)), []);
});
