'use strict';
// Loopback latency of the three calls every session makes. Sends CALLS sequential requests of
// each function to the running backend, the way the SDK sends them, and prints p50 and p99.
// Usage: node bench/latency.js [calls]   (the backend must be running and seeded)
const CALLS = Number(process.argv[2] || 1000);
const { call, register, startBody, percentile } = require('./common');

const DEADLINE_MS = 10 * 60 * 1000;

async function measure(name, makeBody, started, token) {
  const times = [];
  for (let i = 0; i < CALLS; i++) {
    if (Date.now() - started > DEADLINE_MS) throw new Error('benchmark ran out of time');
    const body = makeBody(i);
    const t0 = process.hrtime.bigint();
    await call(name, body, token);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  return { name, p50: percentile(times, 50), p99: percentile(times, 99), max: times[times.length - 1] };
}

async function main() {
  const started = Date.now();
  const device = await register();
  const { reply: start, base, token } = device;
  const viewIds = Object.values(start.viewDic);
  const viewId = viewIds.length ? viewIds[0] : 0;
  const now = Math.round(Date.now() / 1000);
  // Warm-up so that the first figures do not include connection set-up and caches.
  for (let i = 0; i < 20; i++) await call('getMyTasks', base, token);

  const results = [];
  // The same installation starting again: its secret finds its device.
  results.push(await measure('setSDKUser', () => ({ ...startBody(device.secret, device.devId), viewVer: start.viewVer, screenVer: start.screenVer }), started));
  results.push(await measure('logSession', (i) => ({
    ...base, sId: `bench${String(i).padStart(7, '0')}`, new: i % 5 === 0, sessionCount: 1 + Math.floor(i / 5),
    log: [[viewId, now + i * 10], [viewId, now + i * 10 + 3], [0, now + i * 10 + 6]],
  }), started, token));
  results.push(await measure('getMyTasks', () => ({ ...base, events: { purchase: [3, now] } }), started, token));

  console.log(`calls per function: ${CALLS} (sequential, loopback)`);
  for (const r of results) {
    console.log(`${r.name.padEnd(12)} p50 ${r.p50.toFixed(2)} ms   p99 ${r.p99.toFixed(2)} ms   max ${r.max.toFixed(2)} ms`);
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
