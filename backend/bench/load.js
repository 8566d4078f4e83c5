'use strict';
// Load: DEVICES simulated devices, CONCURRENCY at a time, each running one session the way the
// SDK does (setSDKUser as a new installation, setViewName, logScreenShot, logEvent, getMyTasks,
// logSession, every call after the first with the device's session token) against the running,
// seeded backend; then each function alone, DEVICES calls at CONCURRENCY (setSDKUser both for new
// installations and for the same devices again).
//
// Every figure is read against the floor (bench/floor.js): as many no-op calls at the same
// concurrency, run just before and just after each block of work, since what else runs on the
// machine changes its speed from one second to the next. Sessions run in ROUNDS blocks; the
// ratio of a block is its calls per second over the mean of the floors around it, and the
// figure printed is the median of the blocks'.
// Usage: node bench/load.js [devices] [concurrency]   (defaults 300 and 20; the backend must be
// running, seeded and started with VLD_BENCH_FUNCTIONS=1, VLD_RATE_PER_ADDRESS=0 and
// VLD_RATE_PER_DEVICE=0: the floor's calls come from one address without a session)
const crypto = require('node:crypto');
const { call: send, register, closedLoop, percentile, ms } = require('./common');
const { floor, warmUp, describe } = require('./floor');

const DEVICES = Number(process.argv[2] || 300);
const CONCURRENCY = Number(process.argv[3] || 20);
const ROUNDS = 5;
const DEADLINE_MS = 600 * 1000;
// A screen a real app shows: a name from a small set, so that most names are known already.
const SCREENS = Array.from({ length: 20 }, (_, i) => `LoadScreen${i}`);
const JPEG = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), crypto.randomBytes(40 * 1024), Buffer.from([0xff, 0xd9])]).toString('base64');

const times = {}; // call -> [ms] within whole sessions

async function timed(fn, body, token) {
  const t0 = process.hrtime.bigint();
  try {
    return await send(fn, body, token);
  } finally {
    (times[fn] = times[fn] || []).push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
}

// The calls of a session after setSDKUser, by name, for device d as its i-th use.
const CALLS = {
  setViewName: (d, i) => ['setViewName', { ...d.base, viewName: SCREENS[i % SCREENS.length] }],
  logScreenShot: (d, i) => ['logScreenShot', { ...d.base, viewName: SCREENS[i % SCREENS.length], base64: JPEG }],
  logEvent: (d) => ['logEvent', { ...d.base, type: 'event', name: 'add_to_basket', ts: Math.round(Date.now() / 1000), reportId: crypto.randomBytes(8).toString('hex') }],
  getMyTasks: (d) => ['getMyTasks', { ...d.base, events: { add_to_basket: [1, Math.round(Date.now() / 1000)] } }],
  logSession: (d, i) => {
    const now = Math.round(Date.now() / 1000);
    return ['logSession', {
      ...d.base, sId: crypto.randomBytes(8).toString('hex'), new: true, sessionCount: 1,
      log: [[SCREENS[i % SCREENS.length], now - 30, 'X'], [SCREENS[(i + 1) % SCREENS.length], now - 20, 'X'], [0, now - 5]],
      currentEvents: ['add_to_basket'],
    }];
  },
};
const CALLS_PER_SESSION = 1 + Object.keys(CALLS).length;

async function session(i, devices) {
  const d = await register(undefined, undefined, timed);
  devices[i] = d;
  for (const make of Object.values(CALLS)) {
    const [fn, body] = make(d, i);
    await timed(fn, body, d.token);
  }
}

const median = (list) => percentile([...list].sort((a, b) => a - b), 50);

async function main() {
  const started = Date.now();
  const left = () => DEADLINE_MS - (Date.now() - started);
  await warmUp(CONCURRENCY);
  // Each block of work between two floors of as many calls; floors[k] runs before block k.
  const floors = [];
  const bracket = async (calls, work) => {
    if (floors.length === 0) floors.push(await floor(calls, CONCURRENCY));
    const run = await work();
    floors.push(await floor(calls, CONCURRENCY));
    const around = (floors[floors.length - 2].perSecond + floors[floors.length - 1].perSecond) / 2;
    return { run, around };
  };

  const devices = new Array(DEVICES);
  const blocks = [];
  for (let r = 0; r < ROUNDS; r++) {
    const from = Math.floor((r * DEVICES) / ROUNDS);
    const count = Math.floor(((r + 1) * DEVICES) / ROUNDS) - from;
    if (count === 0) continue;
    blocks.push(await bracket(count * CALLS_PER_SESSION, () => closedLoop(count, CONCURRENCY, (i) => session(from + i, devices), left())));
  }
  const sessionTimes = blocks.flatMap((b) => b.run.times).sort((a, b) => a - b);
  const sessionSeconds = blocks.reduce((sum, b) => sum + b.run.seconds, 0);
  const sessionRatio = median(blocks.map((b) => (b.run.perSecond * CALLS_PER_SESSION) / b.around));

  const alone = [];
  alone.push(['setSDKUser (new)', await bracket(DEVICES, () => closedLoop(DEVICES, CONCURRENCY, () => register(), left()))]);
  alone.push(['setSDKUser (again)', await bracket(DEVICES, () => closedLoop(DEVICES, CONCURRENCY, (i) => register(devices[i].secret, devices[i].devId), left()))]);
  for (const [fn, make] of Object.entries(CALLS)) {
    alone.push([fn, await bracket(DEVICES, () => closedLoop(DEVICES, CONCURRENCY, (i) => send(...make(devices[i], i + 1), devices[i].token), left()))]);
  }
  const withToken = await floor(DEVICES, CONCURRENCY, devices.slice(0, CONCURRENCY));
  const lastFloor = floors[floors.length - 1];

  const floorRates = floors.map((f) => f.perSecond);
  console.log(`floor: no-op calls, ${CONCURRENCY} at a time, around every block: ${Math.min(...floorRates).toFixed(0)} to `
    + `${Math.max(...floorRates).toFixed(0)} calls/s, median ${median(floorRates).toFixed(0)}`);
  console.log(describe('  no-op, last', lastFloor));
  console.log(`${describe('  no-op, session token', withToken)}  ${(withToken.perSecond / lastFloor.perSecond).toFixed(2)} of the floor before it`);
  console.log(`${DEVICES} sessions of ${CALLS_PER_SESSION} calls, ${CONCURRENCY} at a time, in ${sessionSeconds.toFixed(1)} s: `
    + `${(DEVICES / sessionSeconds).toFixed(1)} sessions/s, ${((DEVICES * CALLS_PER_SESSION) / sessionSeconds).toFixed(0)} calls/s, `
    + `${sessionRatio.toFixed(2)} of the floor (median of ${blocks.length} blocks: ${blocks.map((b) => ((b.run.perSecond * CALLS_PER_SESSION) / b.around).toFixed(2)).join(' ')})`);
  console.log(`session  p50 ${ms(percentile(sessionTimes, 50))}  p99 ${ms(percentile(sessionTimes, 99))}`);
  console.log('within sessions:');
  for (const [fn, list] of Object.entries(times)) {
    list.sort((a, b) => a - b);
    console.log(`  ${fn.padEnd(20)} p50 ${ms(percentile(list, 50))}  p99 ${ms(percentile(list, 99))}`);
  }
  console.log(`alone, ${DEVICES} calls each, ${CONCURRENCY} at a time:`);
  for (const [name, { run, around }] of alone) console.log(`${describe(`  ${name}`, run)}  ${(run.perSecond / around).toFixed(2)} of the floor`);
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
