'use strict';
// How often a person is asked: the cooldown between tasks, sampling and response caps.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { call, newDevice, sql, instanceRoots, DEMO_CLIENT } = require('./helpers');
const { sampledIn } = require('../cloud/lib/tasks');

const DAY_MS = 86400 * 1000;

/**
 * A product of its own, with contact intercepts and two-section survey packs named by their
 * titles; `fields` of each are stored as given. Answers {productKey, id(name), name(id), sections(name)}.
 */
async function productWith({ cooldown, intercepts = {}, packs = {} }) {
  const { insert } = require('../cloud/lib/db');
  const productKey = `vld-pester-${crypto.randomBytes(4).toString('hex')}`;
  const ids = new Map();
  const types = new Map();
  const sections = new Map();
  await sql().tx(async (t) => {
    await insert(t, 'Product', {
      productKey, clientKey: DEMO_CLIENT, name: 'Pestering', offerIntercepts: true, offerSurveys: true, viewVer: 0, screenVer: 0, taskCooldownDays: cooldown,
    });
    let order = 0;
    for (const [title, fields] of Object.entries(intercepts)) {
      ids.set(title, await insert(t, 'Intercept', { productKey, title, type: 'contact', options: { email: true }, active: true, order: order++, ...fields }));
      types.set(title, 'intercept');
    }
    for (const [title, fields] of Object.entries(packs)) {
      const packId = await insert(t, 'SurveyPack', { productKey, title, packType: 'survey', promtView: {}, active: true, role: 'task', order: order++, ...fields });
      const question = await insert(t, 'SurveyQuestions', { productKey, packId, contentJson: JSON.stringify({ questionType: 'openEnd', text: 'Why?' }) });
      const last = await insert(t, 'SurveySection', { productKey, packId, order: 1, title: 'Two', sectionLayout: [{ question }] });
      const first = await insert(t, 'SurveySection', { productKey, packId, order: 0, title: 'One', sectionLayout: [{ question }], nextSectionId: last });
      ids.set(title, packId);
      types.set(title, 'survey');
      sections.set(title, [first, last]);
    }
  });
  const names = new Map([...ids].map(([k, x]) => [x, k]));
  return { productKey, id: (title) => ids.get(title), name: (x) => names.get(x), type: (title) => types.get(title), sections: (title) => sections.get(title) };
}

/** getMyTasks, read as {offered: [titles], held: {title: reason}, reply}. */
async function tasksOf(f, d, root) {
  const reply = await call('getMyTasks', d.base, d.headers, root);
  const offered = [...reply.availableIntercepts, ...reply.availableSurveys].map((t) => t.title);
  const held = Object.fromEntries((reply.held || []).map((h) => [f.name(h.id), h.reason]));
  for (const h of reply.held || []) {
    assert.equal(h.type, f.type(f.name(h.id)), JSON.stringify(h));
    assert.equal('until' in h, h.reason === 'cooldown', JSON.stringify(h));
  }
  return { offered, held, reply };
}

const answerSection = (f, d, title, i, root) => call('surveySectionCompletion', {
  ...d.base, packId: f.id(title), sectionId: f.sections(title)[i], answers: {}, nextSectionId: i === 0 ? f.sections(title)[1] : undefined,
}, d.headers, root);

async function seenAt(f, d) {
  return (await sql().one('SELECT "taskSeenAt" FROM "Device" WHERE "productKey" = $1 AND "devId" = $2', [f.productKey, d.devId])).taskSeenAt;
}

function seenAgo(f, d, minutes) {
  return sql().none(`UPDATE "Device" SET "taskSeenAt" = date_trunc('milliseconds', now() - $3 * interval '1 minute') WHERE "productKey" = $1 AND "devId" = $2`,
    [f.productKey, d.devId, minutes]);
}

test('seeing a task, not being sent it, starts the cooldown, and then every other task waits', async () => {
  const f = await productWith({
    intercepts: { I1: {}, I2: {} },
    packs: { Full: {}, InApp: { packType: 'inapp' }, Review: { packType: 'inapp', role: 'review' } },
  });
  const all = ['I1', 'I2', 'Full', 'InApp'];
  const cases = [
    // [what the device did, the task it finished with it, whether a cooldown started]
    ['only asked for its tasks', async () => {}, null, false],
    ['fetched the review pack', (d) => Promise.all([
      call('getInAppSurveySections', { ...d.base, packId: f.id('Review') }),
      call('getSurveyPack', { ...d.base, packId: f.id('Review') }),
    ]), null, false],
    ['was shown an intercept', (d) => call('setInterceptShown', { ...d.base, interceptId: f.id('I1') }), 'I1', true],
    ['sent an intercept\'s result', (d) => call('setInterceptResult', {
      ...d.base, interceptId: f.id('I1'), type: 'contact', contactInfo: { email: 'ann@example.org' },
    }), 'I1', true],
    ['fetched the first section of a full pack', (d) => call('getFullSurveySections', { ...d.base, packId: f.id('Full') }), null, true],
    ['fetched an in-app pack', (d) => call('getInAppSurveySections', { ...d.base, packId: f.id('InApp') }), null, true],
    ['answered an in-app pack', (d) => call('inAppSurveyCompletion', { ...d.base, packId: f.id('InApp'), answers: {} }), 'InApp', true],
  ];
  for (const [what, act, done, cools] of cases) {
    const d = await newDevice(f.productKey);
    assert.deepEqual((await tasksOf(f, d)).offered, all, what);
    const before = Date.now();
    await act(d);
    const after = Date.now();
    const { offered, held, reply } = await tasksOf(f, d);
    const left = all.filter((t) => t !== done);
    if (!cools) {
      assert.deepEqual(offered, left, what);
      assert.ok(!('held' in reply), what);
      continue;
    }
    assert.deepEqual(offered, [], what);
    assert.deepEqual(held, Object.fromEntries(left.map((t) => [t, 'cooldown'])), what);
    for (const h of reply.held) {
      const until = Date.parse(h.until);
      assert.ok(until >= before + 3 * DAY_MS - 1000 && until <= after + 3 * DAY_MS + 1000, `${what}: ${h.until}`);
    }
  }
});

test('the cooldown lasts the product\'s taskCooldownDays (3 when unset) from the last task seen; 0 turns it off', async () => {
  const products = new Map();
  for (const days of [undefined, 1, 0]) products.set(days, await productWith({ cooldown: days, intercepts: { I1: {}, I2: {} } }));
  const cases = [
    // [taskCooldownDays, minutes since the device saw I1, whether I2 is held]
    [undefined, 3 * 1440 - 5, true],
    [undefined, 3 * 1440 + 5, false],
    [1, 1440 - 5, true],
    [1, 1440 + 5, false],
    [0, 0, false],
  ];
  for (const [days, ago, held] of cases) {
    const f = products.get(days);
    const d = await newDevice(f.productKey);
    await call('setInterceptShown', { ...d.base, interceptId: f.id('I1') });
    await seenAgo(f, d, ago);
    const r = await tasksOf(f, d);
    const what = `${days} days, seen ${ago} minutes ago`;
    assert.deepEqual(r.offered, held ? [] : ['I2'], what);
    if (held) assert.equal(Date.parse(r.reply.held[0].until), (await seenAt(f, d)).getTime() + (days ?? 3) * DAY_MS, what);
    else assert.ok(!('held' in r.reply), what);
  }
});

test('a pack begun before the cooldown may be finished during it; a pack only opened waits like the others', async () => {
  const f = await productWith({ intercepts: { I: {} }, packs: { A: {}, B: {} } });
  const started = await newDevice(f.productKey);
  await call('getFullSurveySections', { ...started.base, packId: f.id('A') });
  await answerSection(f, started, 'A', 0);
  let r = await tasksOf(f, started);
  assert.deepEqual([r.offered, r.held], [['A'], { I: 'cooldown', B: 'cooldown' }]);

  // Answering the rest two days later is seeing a task again: the cooldown runs from then.
  await seenAgo(f, started, 2 * 1440);
  assert.deepEqual(await answerSection(f, started, 'A', 1), { completed: f.id('A') });
  r = await tasksOf(f, started);
  assert.deepEqual([r.offered, r.held], [[], { I: 'cooldown', B: 'cooldown' }]);
  assert.equal(Date.parse(r.reply.held[0].until), (await seenAt(f, started)).getTime() + 3 * DAY_MS);
  assert.ok((await seenAt(f, started)).getTime() > Date.now() - 60000);

  const opened = await newDevice(f.productKey);
  await call('getFullSurveySections', { ...opened.base, packId: f.id('A') });
  r = await tasksOf(f, opened);
  assert.deepEqual([r.offered, r.held], [[], { I: 'cooldown', A: 'cooldown', B: 'cooldown' }]);
});

test('sampling takes about its share of devices, a different share per task, and keeps each device\'s answer', async () => {
  const devIds = Array.from({ length: 4000 }, (_, i) => crypto.createHash('sha256').update(`device ${i}`).digest('hex').slice(0, 32));
  const share = (pred) => devIds.filter(pred).length / devIds.length;
  for (const [percent, low, high] of [[0, 0, 0], [100, 1, 1], [50, 0.46, 0.54], [10, 0.08, 0.12], [0.5, 0.002, 0.01]]) {
    const s = share((d) => sampledIn(d, 'taskAAAAAA', percent));
    assert.ok(s >= low && s <= high, `${percent} %: ${s}`);
  }
  // Independent tasks: half of one half.
  const both = share((d) => sampledIn(d, 'taskAAAAAA', 50) && sampledIn(d, 'taskBBBBBB', 50));
  assert.ok(both > 0.21 && both < 0.29, String(both));

  // The backend answers by the same rule, the same on every process and every call.
  const f = await productWith({ intercepts: { I50: { samplePercent: 50 } }, packs: { P0: { samplePercent: 0 }, P50: { samplePercent: 50 }, P100: {} } });
  const roots = instanceRoots();
  let in50 = 0;
  for (let i = 0; i < 30; i++) {
    const d = await newDevice(f.productKey);
    const expected = ['I50', 'P50'].filter((t) => sampledIn(d.devId, f.id(t), 50));
    in50 += expected.length;
    for (const root of [...roots, ...roots]) {
      const r = await tasksOf(f, d, root);
      assert.deepEqual(r.offered, [...expected.filter((t) => t === 'I50'), ...expected.filter((t) => t === 'P50'), 'P100']);
      assert.deepEqual(r.held, Object.fromEntries(['I50', 'P0', 'P50'].filter((t) => !expected.includes(t)).map((t) => [t, 'sampling'])));
    }
  }
  assert.ok(in50 > 0 && in50 < 60, String(in50));
});

test('a task stops at its cap of completed responses, counted per device over all processes; a device under way may finish', async () => {
  const f = await productWith({ cooldown: 0, intercepts: { I: { responseCap: 2 } }, packs: { P: { responseCap: 2 } } });
  const roots = instanceRoots();
  const root = (i) => roots[i % roots.length];
  const [a, b, underWay] = [await newDevice(f.productKey), await newDevice(f.productKey), await newDevice(f.productKey)];
  await answerSection(f, underWay, 'P', 0);
  for (const [i, d] of [a, b].entries()) {
    await answerSection(f, d, 'P', 0, root(i));
    await answerSection(f, d, 'P', 1, root(i));
  }
  const late = await newDevice(f.productKey);
  for (const [i] of roots.entries()) {
    const r = await tasksOf(f, late, root(i));
    assert.deepEqual([r.offered, r.held], [['I'], { P: 'responseCap' }]);
  }
  assert.deepEqual((await tasksOf(f, underWay)).offered, ['I', 'P']);
  assert.deepEqual(await answerSection(f, underWay, 'P', 1), { completed: f.id('P') });

  // Two results from one device are one response.
  const result = (d, i) => call('setInterceptResult', { ...d.base, interceptId: f.id('I'), type: 'contact' }, d.headers, root(i));
  await result(a, 0);
  await result(a, 1);
  assert.deepEqual((await tasksOf(f, late)).offered, ['I']);
  await result(b, 1);
  const r = await tasksOf(f, late, root(0));
  assert.deepEqual([r.offered, r.held], [[], { I: 'responseCap', P: 'responseCap' }]);
});

test('a task held for several reasons names the lasting one', async () => {
  const f = await productWith({ intercepts: { I: {} }, packs: { Out: { samplePercent: 0 }, Full: { responseCap: 0 }, Plain: {} } });
  const d = await newDevice(f.productKey);
  let r = await tasksOf(f, d);
  assert.deepEqual([r.offered, r.held], [['I', 'Plain'], { Out: 'sampling', Full: 'responseCap' }]);
  await call('setInterceptShown', { ...d.base, interceptId: f.id('I') });
  r = await tasksOf(f, d);
  assert.deepEqual([r.offered, r.held], [[], { Out: 'sampling', Full: 'responseCap', Plain: 'cooldown' }]);
});
