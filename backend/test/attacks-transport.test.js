'use strict';
// Attacks by someone who holds only the public application id and REST key and runs programs on
// this machine. Each row is the attack, what must come back, and what must be as before
// afterwards. Attackers and honest callers take addresses of their own in 127.0.0.0/8 (Linux
// routes all of it to the loopback device), so the servers tell them apart as they would tell
// apart clients on a network; a fresh random address per run keeps counters of earlier runs out.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const config = require('../config');
const { ROOT, SDK_HEADERS, TEST_PRODUCT, JPEG, call, newDevice, instanceRoots, sql } = require('./helpers');

const RUN = path.join(config.stateDir, 'run');
const portOf = (root) => Number(new URL(root).port);

function freshAddress() {
  const b = crypto.randomBytes(3);
  return `127.${1 + (b[0] % 254)}.${b[1]}.${1 + (b[2] % 254)}`;
}

/** One HTTP request from a chosen local address; never throws. */
function send(url, { method = 'POST', headers = SDK_HEADERS, body, from } = {}) {
  return new Promise((resolve) => {
    const req = http.request(url, { method, headers, localAddress: from, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const buf = Buffer.concat(chunks);
        let json = null;
        try { json = JSON.parse(buf); } catch (e) { /* not JSON */ }
        resolve({ status: res.statusCode, headers: res.headers, json, buf });
      });
    });
    req.on('error', (e) => resolve({ status: 0, error: e.message }));
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

const fn = (root, name) => `${root}/parse/functions/${name}`;

/**
 * `count` connections from `from` that each declare a 2 MB body and send one byte of it every
 * 5 s. Records for each whether it is still open and the status it was answered, if any.
 */
function slowBodies(port, count, from) {
  const head = 'POST /parse/functions/getMyTasks HTTP/1.1\r\nHost: 127.0.0.1\r\n'
    + `X-Parse-Application-Id: ${config.appId}\r\nX-Parse-REST-API-Key: ${config.restKey}\r\n`
    + `Content-Type: application/json\r\nContent-Length: ${2 * 1024 * 1024}\r\n\r\n{`;
  const conns = Array.from({ length: count }, () => {
    const c = { open: true, status: null, socket: net.connect({ host: '127.0.0.1', port, localAddress: from }) };
    c.socket.on('connect', () => c.socket.write(head));
    c.socket.on('data', (d) => { if (c.status === null) c.status = Number(String(d).split(' ')[1]); });
    c.socket.on('error', () => {});
    c.socket.on('close', () => { c.open = false; });
    return c;
  });
  const drip = setInterval(() => { for (const c of conns) if (c.open) c.socket.write(' '); }, 5000);
  return {
    held: () => conns.filter((c) => c.open).length,
    statuses: () => new Set(conns.map((c) => c.status)),
    stop: () => { clearInterval(drip); for (const c of conns) c.socket.destroy(); },
  };
}

/** Registers devices one after another for `ms` through `root`; answers each call's outcome. */
async function honestCalls(root, ms) {
  const out = [];
  for (const end = Date.now() + ms; Date.now() < end;) {
    const t0 = Date.now();
    try {
      await newDevice(TEST_PRODUCT, {}, root);
      out.push({ ok: true, ms: Date.now() - t0 });
    } catch (e) {
      out.push({ ok: false, ms: Date.now() - t0, error: e.message.slice(0, 120) });
    }
  }
  return out;
}

const waitFor = async (what, check, ms) => {
  for (const end = Date.now() + ms; !(await check());) {
    assert.ok(Date.now() < end, what);
    await new Promise((r) => setTimeout(r, 200));
  }
};

const SLOW_COUNT = 300;

async function flood(root, honestRoot) {
  const started = Date.now();
  const attack = slowBodies(portOf(root), SLOW_COUNT, freshAddress());
  try {
    await new Promise((r) => setTimeout(r, 1000));
    const honest = await honestCalls(honestRoot, 7000);
    const held = attack.held();
    await waitFor('slow connections are cut', () => attack.held() === 0, 15000);
    return { honest, held, cutAfterMs: Date.now() - started, statuses: attack.statuses() };
  } finally {
    attack.stop();
  }
}

function answeredThroughout({ honest }, t) {
  const failed = honest.filter((h) => !h.ok);
  assert.deepEqual(failed, [], 'the honest caller was refused');
  assert.ok(honest.length >= 5, `only ${honest.length} honest calls in 7 s`);
  const slowest = Math.max(...honest.map((h) => h.ms));
  assert.ok(slowest < 3000, `an honest call took ${slowest} ms`);
  t.diagnostic(`honest caller: ${honest.length} calls answered 200, slowest ${slowest} ms`);
}

// A second deployment (supervisor, two server processes, HAProxy) on the same database and
// Redis with low limits and a small log, on ports of its own.
let low;
async function startLowDeployment() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vld-low-'));
  const port = config.port + 20;
  const base = Number(process.env.VLD_INSTANCE_BASE_PORT || config.port + 10000) + 20;
  const env = {
    ...process.env, VLD_INSTANCES: '2', VLD_BACKEND_PORT: String(port), VLD_INSTANCE_BASE_PORT: String(base),
    VLD_RUN_DIR: path.join(dir, 'run'), VLD_LOG_FILE: path.join(dir, 'server.log'), VLD_SUPERVISOR_PID_FILE: '',
    VLD_RATE_PER_ADDRESS: '12', VLD_RATE_PER_DEVICE: '5', VLD_LOG_MAX_BYTES: '1024', VLD_LOG_KEEP: '2',
  };
  const child = spawn(process.execPath, [path.join(__dirname, '..', 'supervisor.js')], { env, stdio: 'ignore' });
  const roots = [`http://127.0.0.1:${base}`, `http://127.0.0.1:${base + 1}`, `http://127.0.0.1:${port}`];
  const healthy = async () => (await Promise.all(roots.map((r) => send(`${r}/parse/health`, { method: 'GET' })))).every((r) => r.status === 200);
  low = {
    dir, roots, log: env.VLD_LOG_FILE, maxLogBytes: 1024, addressLimit: 12, deviceLimit: 5,
    stop: () => new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.once('exit', resolve);
      return child.kill('SIGTERM');
    }),
  };
  await waitFor('the second deployment answers', healthy, 90000);
}
test.before(startLowDeployment);
test.after(async () => {
  if (!low) return;
  await low.stop();
  fs.rmSync(low.dir, { recursive: true, force: true });
});

/** Sends calls in turn to each process of the low deployment; answers their statuses. */
async function spread(calls, from) {
  const statuses = [];
  for (const [i, c] of calls.entries()) {
    statuses.push((await send(fn(low.roots[i % low.roots.length], c.name), { headers: c.headers, body: c.body, from })).status);
  }
  return statuses;
}
const tasksCall = (d, headers = d.headers) => ({ name: 'getMyTasks', headers, body: d.base });
const devices = (n) => Promise.all(Array.from({ length: n }, () => newDevice()));
const limited = (statuses, allowed) => assert.deepEqual(statuses, statuses.map((_, i) => (i < allowed ? 200 : 429)));

async function userWithPassword() {
  const username = `probe-${crypto.randomBytes(4).toString('hex')}`;
  const password = crypto.randomBytes(12).toString('base64url');
  const objectId = crypto.randomBytes(5).toString('hex');
  const hashed = await require('parse-server/lib/password').hash(password);
  await sql().none(`INSERT INTO "_User" ("objectId", "createdAt", "updatedAt", username, "_hashed_password", "_rperm", "_wperm")
    VALUES ($1, now(), now(), $2, $3, $4, $4)`, [objectId, username, hashed, [objectId]]);
  return { objectId, username, password, hashed };
}
const login = (who, password, from) => send(`${ROOT}/parse/login`, { body: { username: who.username, password }, from });

// Parsed, so that "__proto__" is a name of its own as it is in a device's body.
const OBJECT_NAMES = JSON.parse('{"__proto__": [2, 1700000000], "constructor": [1, 1700000000], "toString": [3, 1700000000]}');

function logLines(file) {
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean);
}

/** Slow bodies at `root`, an honest caller on the same address meanwhile; `statuses` the answers allowed. */
const floodRow = (name, root, statuses) => ({
  name,
  attack: () => flood(root(), root()),
  answer: (got, t) => {
    answeredThroughout(got, t);
    assert.ok(got.held <= config.connectionsPerAddress, `${got.held} held`);
    assert.ok([...got.statuses].every((s) => statuses.includes(s)), [...got.statuses].join());
    t.diagnostic(`slow connections held at 8 s: ${got.held} of ${SLOW_COUNT}; all cut within ${got.cutAfterMs} ms; answered ${[...got.statuses].map((s) => s ?? 'nothing (closed)').join(', ')}`);
  },
});

const ATTACKS = [
  // HAProxy answers 408 once the head and the start of the body are late; beyond the cap of
  // connections an address may open, none (closed at once).
  floodRow(`${SLOW_COUNT} slow bodies from one address through HAProxy`, () => ROOT, [null, 408]),
  // Beyond the address's share of the body budget 503 at once, the rest 408 once too slow.
  floodRow(`${SLOW_COUNT} slow bodies from one address straight at a server process`, () => instanceRoots()[0], [null, 503, 408]),
  {
    name: 'calls from one address spread over both server processes and HAProxy',
    before: () => devices(low.addressLimit + 3),
    attack: (ds) => spread(ds.map((d) => tasksCall(d)), freshAddress()),
    answer: (statuses) => limited(statuses, low.addressLimit),
    unchanged: async () => assert.equal((await spread([tasksCall(await newDevice())], freshAddress()))[0], 200),
  },
  {
    name: 'X-Forwarded-For naming other addresses, from a local address that is not HAProxy',
    before: async () => ({ ds: await devices(low.addressLimit + 3), victim: freshAddress() }),
    attack: ({ ds, victim }) => spread(ds.map((d, i) => tasksCall(d, {
      ...d.headers, 'X-Forwarded-For': i % 2 ? victim : `198.51.100.${i + 1}`,
    })), freshAddress()),
    answer: (statuses) => limited(statuses, low.addressLimit),
    // The address named in the header was not charged.
    unchanged: async ({ victim }) => {
      const ds = await devices(low.addressLimit);
      limited(await spread(ds.map((d) => tasksCall(d)), victim), low.addressLimit);
    },
  },
  {
    name: 'one device calling on both server processes',
    before: () => devices(2),
    attack: ([d]) => spread(Array.from({ length: low.deviceLimit + 2 }, () => tasksCall(d)), freshAddress()),
    answer: (statuses) => limited(statuses, low.deviceLimit),
    unchanged: async ([, other]) => assert.equal((await spread([tasksCall(other)], freshAddress()))[0], 200),
  },
  {
    name: 'guessing a password on /login',
    before: userWithPassword,
    attack: async (who) => {
      const from = freshAddress();
      const out = [];
      for (let i = 0; i < config.rateLimitLogin + 2; i++) out.push(await login(who, `wrong-${i}-password`, from));
      return out;
    },
    answer: (out) => {
      assert.deepEqual(out.map((r) => r.status), out.map((_, i) => (i < config.rateLimitLogin ? 404 : 429)));
      assert.match(out[0].json.error, /Invalid username\/password/);
      for (const r of out.slice(config.loginLockoutAttempts, config.rateLimitLogin)) assert.match(r.json.error, /locked/);
    },
    // Locked for everyone, the right password too; no session was made and the password is as it was.
    unchanged: async (who) => {
      const r = await login(who, who.password, freshAddress());
      assert.equal(r.status, 404);
      assert.match(r.json.error, /locked/);
      const row = await sql().one('SELECT "_hashed_password" AS h, (SELECT count(*)::int FROM "_Session" WHERE "user" = $1) AS sessions FROM "_User" WHERE "objectId" = $1', [who.objectId]);
      assert.deepEqual(row, { h: who.hashed, sessions: 0 });
      await sql().none('DELETE FROM "_User" WHERE "objectId" = $1', [who.objectId]);
    },
  },
  {
    name: 'signing in as a device\'s own user on /login',
    before: newDevice,
    // No password opens it: not a guess, not the installation's secret, not its session token.
    attack: (d) => Promise.all([crypto.randomBytes(16).toString('hex'), d.devSecret, d.headers['X-Parse-Session-Token']]
      .map((password) => login({ username: `device:${d.base.aKey}:${d.devId}` }, password, freshAddress()))),
    answer: (out) => {
      assert.deepEqual(out.map((r) => r.status), [404, 404, 404]);
      for (const r of out) assert.match(r.json.error, /Invalid username\/password/);
    },
    unchanged: async (d) => {
      const { n } = await sql().one(`SELECT count(*)::int AS n FROM "_Session" WHERE "user" =
        (SELECT "credentialUser" FROM "Device" WHERE "productKey" = $1 AND "devId" = $2)`, [d.base.aKey, d.devId]);
      assert.equal(n, 1);
      assert.equal((await send(fn(ROOT, 'getMyTasks'), { headers: d.headers, body: d.base })).status, 200);
    },
  },
  {
    name: 'asking any route which software answers',
    before: freshAddress,
    attack: (from) => Promise.all([ROOT, instanceRoots()[0]].flatMap((root) => [
      send(`${root}/parse/health`, { method: 'GET', from }),
      send(fn(root, 'getMyTasks'), { body: {}, from }),
      send(`${root}/parse/login`, { body: { username: 'x', password: 'y' }, from }),
      send(`${root}/parse/classes/Device`, { method: 'GET', from }),
      send(`${root}/public/banner.png`, { method: 'GET', from }),
      send(`${root}/media/x.jpg`, { method: 'GET', from }),
      send(`${root}/nowhere`, { method: 'GET', from }),
    ])),
    answer: (replies) => {
      for (const r of replies) {
        assert.ok(r.status > 0, r.error);
        assert.equal(r.headers['x-powered-by'], undefined);
      }
    },
  },
  {
    name: 'an uploaded file or a public file opened as a page',
    before: async () => {
      const d = await newDevice();
      const pack = (await call('getMyTasks', d.base)).availableSurveys.find((p) => p.packType === 'survey');
      const questionId = (await call('getFullSurveySections', { ...d.base, packId: pack.objectId })).questions[0].objectId;
      const up = await call('makeUserUploadImage', { ...d.base, id: 'r', base64: JPEG.toString('base64'), questionId, sequence: 1 });
      return up.image.url;
    },
    attack: (url) => Promise.all([send(url, { method: 'GET' }), send(`${ROOT}/public/banner.png`, { method: 'GET' })]),
    answer: ([upload, pub]) => {
      for (const [r, file] of [[upload, /^[a-f0-9]{32}\.jpg$/], [pub, /^banner\.png$/]]) {
        assert.equal(r.status, 200);
        assert.equal(r.headers['x-content-type-options'], 'nosniff');
        assert.match(r.headers['content-security-policy'], /default-src 'none'.*sandbox/);
        const m = /^inline; filename="([^"]+)"$/.exec(r.headers['content-disposition']);
        assert.ok(m && file.test(m[1]), r.headers['content-disposition']);
      }
      assert.equal(upload.headers['content-type'], 'image/jpeg');
    },
    unchanged: async (url) => assert.deepEqual((await send(url, { method: 'GET' })).buf, JPEG),
  },
  {
    name: 'reading or making sessions and roles through Parse\'s own routes',
    before: async () => ({ d: await newDevice(), roles: (await sql().one('SELECT count(*)::int AS n FROM "_Role"')).n }),
    attack: ({ d }) => Promise.all([
      send(`${ROOT}/parse/sessions`, { method: 'GET', headers: d.headers }),
      send(`${ROOT}/parse/sessions/me`, { method: 'GET', headers: d.headers }),
      send(`${ROOT}/parse/roles`, { method: 'GET' }),
      send(`${ROOT}/parse/roles`, { body: { name: 'admins', ACL: {} } }),
    ]),
    answer: (replies) => assert.deepEqual(replies.map((r) => r.status), [404, 404, 404, 404]),
    // Behind the route guard, the classes themselves are closed too.
    unchanged: async ({ roles }) => {
      const rows = await sql().any(`SELECT "className" AS c, schema->'classLevelPermissions' AS clp FROM "_SCHEMA" WHERE "className" IN ('_Role', '_Session') ORDER BY 1`);
      const closed = { get: {}, find: {}, count: {}, create: {}, update: {}, delete: {}, addField: {}, protectedFields: {} };
      assert.deepEqual(rows, [{ c: '_Role', clp: closed }, { c: '_Session', clp: closed }]);
      assert.equal((await sql().one('SELECT count(*)::int AS n FROM "_Role"')).n, roles);
    },
  },
  {
    name: 'event names that every object has ("__proto__", "constructor", "toString")',
    before: () => newDevice(),
    attack: (d) => send(fn(ROOT, 'getMyTasks'), { headers: d.headers, body: { ...d.base, events: OBJECT_NAMES } }),
    answer: (r) => assert.equal(r.status, 200),
    // Counted under their own names like any others, none of them lost or taken for something else.
    unchanged: async (d) => {
      const row = await sql().one('SELECT "eventCountersJson" AS j FROM "Device" WHERE "devId" = $1', [d.devId]);
      assert.deepEqual(JSON.parse(row.j), OBJECT_NAMES);
    },
  },
  {
    name: 'a line of its own smuggled into the log in a refused call\'s text',
    before: async () => {
      const ds = await devices(2);
      const pack = (await call('getMyTasks', ds[0].base)).availableSurveys.find((p) => p.packType === 'inapp');
      // A line as the supervisor writes them, short enough for the 40 characters the message quotes.
      return { ds, pack, forged: `\n${new Date().toISOString().slice(0, 19)}Z supervisor: ${crypto.randomBytes(2).toString('hex')}` };
    },
    attack: async ({ ds, pack, forged }) => {
      const calls = Array.from({ length: 8 }, (_, i) => ({
        name: 'inAppSurveyCompletion', headers: ds[i % 2].headers, body: { ...ds[i % 2].base, packId: pack.objectId, answers: { [forged]: {} } },
      }));
      const statuses = await spread(calls, freshAddress());
      await new Promise((r) => setTimeout(r, 500));
      return statuses;
    },
    answer: (statuses) => assert.deepEqual(statuses, Array(8).fill(400)),
    // Every line is one record behind the time and its writer's name; the text is there, escaped;
    // the log was rotated, keeps two old files, and no one else may read them.
    unchanged: ({ forged }) => {
      const files = [low.log, `${low.log}.1`, `${low.log}.2`];
      assert.ok(!fs.existsSync(`${low.log}.3`));
      const lines = files.flatMap((f) => {
        assert.equal(fs.statSync(f).mode & 0o777, 0o600, f);
        return logLines(f);
      });
      for (const line of lines) {
        const m = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (supervisor|haproxy|server-\d): (.*)$/.exec(line);
        assert.ok(m, line);
        assert.ok(!m[2].startsWith(forged.slice(1)), line);
      }
      assert.ok(lines.some((l) => l.includes(JSON.stringify(forged).slice(1, -1))));
      assert.ok(fs.statSync(`${low.log}.1`).size >= low.maxLogBytes);
      assert.ok(fs.statSync(low.log).size < low.maxLogBytes);
    },
  },
];

function serverPids() {
  return fs.readdirSync(RUN).filter((f) => /^server-\d+\.pid$/.test(f)).sort()
    .map((f) => fs.readFileSync(path.join(RUN, f), 'utf8').trim());
}

for (const row of ATTACKS) {
  test(row.name, { timeout: 60000 }, async (t) => {
    const pids = serverPids();
    const fixture = row.before ? await row.before() : undefined;
    const got = await row.attack(fixture);
    row.answer(got, t);
    if (row.unchanged) await row.unchanged(fixture);
    // No attack takes a server process down.
    assert.deepEqual(serverPids(), pids);
    assert.equal((await send(`${ROOT}/parse/health`, { method: 'GET' })).status, 200);
  });
}
