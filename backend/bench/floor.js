'use strict';
// The floor: CALLS calls, CONCURRENCY at a time, to a cloud function that does nothing, once
// as a caller without a session and once with a device's session token (Parse then looks the
// session up before the function runs). What a real call costs is read against the first: it is
// what Parse Server itself spends on a call on this machine at this moment.
// Usage: node bench/floor.js [calls] [concurrency]   (defaults 1800 and 20; the backend must be
// running, seeded and started with VLD_BENCH_FUNCTIONS=1, VLD_RATE_PER_ADDRESS=0 and
// VLD_RATE_PER_DEVICE=0)
const { call, register, closedLoop, percentile, ms } = require('./common');

const NOOP = 'benchNoop';

async function noop(token) {
  try {
    return await call(NOOP, {}, token);
  } catch (e) {
    if (/Invalid function/.test(e.message)) throw new Error(`${NOOP} is missing: start the backend with VLD_BENCH_FUNCTIONS=1`);
    throw e;
  }
}

/** Calls per second and latencies of `calls` no-op calls; with `devices`, each call carries one's token. */
function floor(calls, concurrency, devices = []) {
  return closedLoop(calls, concurrency, (i) => noop(devices.length ? devices[i % devices.length].token : undefined));
}

/** The first few hundred calls of a fresh process (this one and the server's) run slower: made before measuring. */
function warmUp(concurrency) {
  return floor(500, concurrency);
}

function describe(name, run) {
  return `${name.padEnd(22)} ${run.perSecond.toFixed(0).padStart(5)} calls/s  p50 ${ms(percentile(run.times, 50))}  p99 ${ms(percentile(run.times, 99))}`;
}

async function main() {
  const calls = Number(process.argv[2] || 1800);
  const concurrency = Number(process.argv[3] || 20);
  await warmUp(concurrency);
  const plain = await floor(calls, concurrency);
  // One device per caller at a time, as in the load benchmark.
  const devices = [];
  for (let i = 0; i < concurrency; i++) devices.push(await register());
  const withToken = await floor(calls, concurrency, devices);
  console.log(`${calls} calls, ${concurrency} at a time`);
  console.log(describe('no-op', plain));
  console.log(`${describe('no-op, session token', withToken)}  (${(withToken.perSecond / plain.perSecond).toFixed(2)} of the floor)`);
}

if (require.main === module) {
  main().catch((e) => {
    console.error(e.message);
    process.exit(1);
  });
}

module.exports = { floor, warmUp, describe };
