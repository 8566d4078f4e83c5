'use strict';
// Several server processes on one database: what must exist once exists once, whichever
// process each request reaches.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { call, newDevice, report, instanceRoots, nowS, sql, JPEG } = require('./helpers');

const PRODUCT = 'vld-review-native';
const DEVICES = 50;

test('50 devices on all server processes at once: stable unique view ids, one session per segment id, one first screenshot per view', async () => {
  const roots = instanceRoots();
  const tag = crypto.randomBytes(4).toString('hex');
  const names = Array.from({ length: 6 }, (_, i) => `Race${tag}Screen${i}`);
  const devices = await Promise.all(Array.from({ length: DEVICES }, (_, i) => newDevice(PRODUCT, {}, roots[i % roots.length])));
  const t = nowS() - 100;

  const perDevice = await Promise.all(devices.map(async (d, i) => {
    const here = roots[i % roots.length];
    const there = roots[(i + 1) % roots.length];
    const sId = `race${tag}${i}`;
    // Every device reports every new name, sends each screenshot, and sends its segment to two
    // processes at once (a reply that was lost), then continues the session. The devices race
    // one another name by name; each goes through its names in turn, as the SDK does, which also
    // keeps this one caller within the connections one address may open to a process.
    const ids = {};
    for (const [k, name] of names.entries()) {
      const r = await call('setViewName', { ...d.base, viewName: name }, undefined, k % 2 ? here : there);
      ids[name] = r.viewDic[name];
      const shot = await call('logScreenShot', { ...d.base, viewName: name, base64: JPEG.toString('base64') }, undefined, k % 2 ? there : here);
      assert.equal(shot.viewId, ids[name]);
    }
    const seg = { ...d.base, sId, new: true, sessionCount: 1, log: names.map((n, k) => [n, t + k, 'X']) };
    const [a, b] = await Promise.all([call('logSession', seg, undefined, here), call('logSession', seg, undefined, there)]);
    assert.equal(a.sessionId, b.sessionId);
    const next = await call('logSession', { ...d.base, sId: `${sId}n`, new: false, sessionCount: 1, log: [[0, t + 50]] }, undefined, there);
    assert.equal(next.sessionId, a.sessionId);
    return { ids, sessionId: a.sessionId };
  }));

  const ids = perDevice[0].ids;
  for (const p of perDevice) assert.deepEqual(p.ids, ids);
  assert.equal(new Set(Object.values(ids)).size, names.length);
  // Stable: any process hands out the same ids later.
  for (const root of roots) {
    const later = await call('setSDKUser', { ...devices[0].base, UUID: 'u' }, undefined, root);
    for (const name of names) assert.equal(later.viewDic[name], ids[name]);
  }

  const lines = report(PRODUCT).split('\n');
  for (const name of names) {
    assert.equal(lines.filter((l) => l.startsWith(`screenshot viewId=${ids[name]} `)).length, 1, name);
  }
  for (const [i, d] of devices.entries()) {
    const sessions = lines.filter((l) => l.startsWith('session ') && l.includes(` devId=${d.devId} `));
    assert.equal(sessions.length, 1, `device ${i}: ${sessions.join('\n')}`);
    assert.match(sessions[0], new RegExp(`^session id=${perDevice[i].sessionId} .* segments=2$`));
  }
});

test('a server process that dies is started again while the public port keeps answering', async () => {
  const run = path.join(require('../config').stateDir, 'run');
  const pidFile = path.join(run, 'server-1.pid');
  const before = Number(fs.readFileSync(pidFile, 'utf8'));
  process.kill(before, 'SIGKILL');
  const roots = instanceRoots();
  const deadline = Date.now() + 60000;
  let answered = 0;
  for (;;) {
    assert.ok(Date.now() < deadline, 'the server process was not started again');
    if (roots.length > 1 && (await newDevice()).devId) answered += 1;
    const now = Number(fs.readFileSync(pidFile, 'utf8'));
    if (now !== before && (await fetch(`${roots[0]}/parse/health`).then((r) => r.ok, () => false))) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  if (roots.length > 1) assert.ok(answered > 0);
});

test('a database whose functions an older version made, of another shape, is set up as this version needs', async () => {
  const db = sql();
  // Left by an older version: another result type, other argument names, an overload beside the current one.
  await db.none(`DROP FUNCTION vld_console_facts_of(text[], text[], text[]);
    CREATE FUNCTION vld_console_facts_of(products text[], packs text[], devs text[]) RETURNS TABLE (product_key text)
      LANGUAGE sql AS $fn$ SELECT NULL::text $fn$;
    DROP FUNCTION vld_console_flush(text, text, int);
    CREATE FUNCTION vld_console_flush(p text, k text, most int) RETURNS void LANGUAGE sql AS $fn$ SELECT $fn$;
    CREATE FUNCTION vld_ingest_segment_v1(p_product text) RETURNS text LANGUAGE sql AS $fn$ SELECT NULL::text $fn$`);
  await require('../cloud/lib/db').setup();
  await require('../console/summary').setup();

  const fns = await db.map(`SELECT p.proname || ' ' || pg_get_function_result(p.oid) AS f FROM pg_proc p
    WHERE p.proname IN ('vld_console_facts_of', 'vld_console_flush', 'vld_ingest_segment_v1') ORDER BY 1`, [], (r) => r.f);
  assert.equal(fns.length, 3, fns.join('\n'));
  assert.match(fns[0], /^vld_console_facts_of TABLE\(product_key text, pack_id text, .*metric text/);
  assert.equal(fns[1], 'vld_console_flush integer');
  assert.equal(fns[2], 'vld_ingest_segment_v1 text');
  // The triggers dropped with an old function are back, and the stored functions answer.
  assert.equal((await db.one(`SELECT count(*)::int AS n FROM pg_trigger WHERE tgname LIKE 'vld_console_%'`)).n, 6);
  const { base } = await newDevice();
  assert.equal((await call('logSession', { ...base, sId: 'upgradeaaaa1', new: true, log: [[0, nowS() - 5]] })).entries, 1);
  assert.equal((await db.one('SELECT vld_console_flush($1, $2, 1) AS n', ['no-such-product', 'no-such-pack'])).n, 0);
});

test('a console summary refresh that meets a device\'s write still in flight shows what the write stored', async () => {
  const db = sql();
  const { devId } = await newDevice(PRODUCT);
  const pack = `race${crypto.randomBytes(4).toString('hex')}`;
  const participant = () => db.oneOrNone('SELECT completed FROM vld_console_participant WHERE product_key = $1 AND pack_id = $2 AND dev_id = $3', [PRODUCT, pack, devId]);
  const flush = () => db.one('SELECT vld_console_flush($1, $2, 100) AS n', [PRODUCT, pack]);

  // The device is noted already (its answers arrived a moment ago); its completion is being saved
  // while a server process refreshes the pack.
  await db.none('INSERT INTO vld_console_pending (product_key, pack_id, dev_id) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING', [PRODUCT, pack, devId]);
  let refresh;
  await db.tx(async (t) => {
    await t.none(`UPDATE "Device" SET "completedPacks" = COALESCE("completedPacks", '[]'::jsonb) || jsonb_build_array($2::text) WHERE "devId" = $1`, [devId, pack]);
    refresh = flush();
    await new Promise((r) => setTimeout(r, 300));
  });
  await refresh;
  await flush();
  assert.deepEqual(await participant(), { completed: true });
});
