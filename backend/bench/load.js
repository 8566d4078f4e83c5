'use strict';
// Load: DEVICES simulated devices, CONCURRENCY at a time, each running one session the way the
// SDK does (setSDKUser, setViewName, logScreenShot, logEvent, getMyTasks, logSession) against the
// running, seeded backend. Prints sessions per second and p50/p99 of a whole session and of each
// call. Bounded: stops with an error after DEADLINE_S.
// Usage: node bench/load.js [devices] [concurrency]   (defaults 300 and 20)
const crypto = require('node:crypto');

const DEVICES = Number(process.argv[2] || 300);
const CONCURRENCY = Number(process.argv[3] || 20);
const DEADLINE_S = 300;
const { PRODUCT, CLIENT, call: send, percentile } = require('./common');
// A screen a real app shows: a name from a small set, so that most names are known already.
const SCREENS = Array.from({ length: 20 }, (_, i) => `LoadScreen${i}`);
const JPEG = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), crypto.randomBytes(40 * 1024), Buffer.from([0xff, 0xd9])]).toString('base64');

const times = {}; // call -> [ms]

async function call(fn, body) {
  const t0 = process.hrtime.bigint();
  try {
    return await send(fn, body);
  } finally {
    (times[fn] = times[fn] || []).push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
}

async function session(i) {
  const start = await call('setSDKUser', { aKey: PRODUCT, cKey: CLIENT, os: 'ios', viewVer: 0, screenVer: 0, UUID: crypto.randomUUID() });
  const base = { aKey: PRODUCT, os: 'ios', devId: start.devId, cKey: CLIENT };
  const screen = SCREENS[i % SCREENS.length];
  await call('setViewName', { ...base, viewName: screen });
  await call('logScreenShot', { ...base, viewName: screen, base64: JPEG });
  const now = Math.round(Date.now() / 1000);
  await call('logEvent', { ...base, type: 'event', name: 'add_to_basket', ts: now });
  await call('getMyTasks', { ...base, events: { add_to_basket: [1, now] } });
  await call('logSession', {
    ...base, sId: crypto.randomBytes(8).toString('hex'), new: true, sessionCount: 1,
    log: [[screen, now - 30, 'X'], [SCREENS[(i + 1) % SCREENS.length], now - 20, 'X'], [0, now - 5]], currentEvents: ['add_to_basket'],
  });
}

async function main() {
  const started = Date.now();
  const sessionTimes = [];
  let next = 0;
  const worker = async () => {
    while (next < DEVICES) {
      if (Date.now() - started > DEADLINE_S * 1000) throw new Error('the load run ran out of time');
      const i = next++;
      const t0 = Date.now();
      await session(i);
      sessionTimes.push(Date.now() - t0);
    }
  };
  await Promise.all(Array.from({ length: CONCURRENCY }, worker));
  const seconds = (Date.now() - started) / 1000;
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(`${DEVICES} sessions, ${CONCURRENCY} at a time, in ${seconds.toFixed(1)} s: ${(DEVICES / seconds).toFixed(1)} sessions/s`);
  console.log(`session  p50 ${ms(percentile(sessionTimes.sort((a, b) => a - b), 50))}  p99 ${ms(percentile(sessionTimes, 99))}`);
  for (const [fn, list] of Object.entries(times)) {
    list.sort((a, b) => a - b);
    console.log(`${fn.padEnd(13)} p50 ${ms(percentile(list, 50))}  p99 ${ms(percentile(list, 99))}`);
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
