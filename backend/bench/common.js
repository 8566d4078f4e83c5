'use strict';
// What the backend's benchmarks share: the running backend's address and keys, the product they
// use, one call the way the SDK sends it (with the device's session token once it has one), a
// device's registration, closed-loop runs of many calls and percentiles.
const crypto = require('node:crypto');

const PORT = Number(process.env.VLD_BACKEND_PORT || 1337);
const URL_BASE = `http://127.0.0.1:${PORT}/parse/functions/`;
const HEADERS = {
  'X-Parse-REST-API-Key': process.env.VLD_PARSE_REST_KEY || 'Gd5Jh8QsYt1XfM6kNa2E',
  'X-Parse-Application-Id': process.env.VLD_PARSE_APP_ID || 'Rb7Tq2KxLm9VcW4nPz3H',
  'Content-Type': 'application/json',
};
// A product of their own (seeded like the contract-test product: every task, no cooldown), so that
// neither the demo product's report nor the contract tests' figures hold benchmark devices.
const PRODUCT = 'vld-bench-product';
const CLIENT = 'vld-demo-client';

async function call(fn, body, token) {
  const headers = token ? { ...HEADERS, 'X-Parse-Session-Token': token } : HEADERS;
  const res = await fetch(URL_BASE + fn, { method: 'POST', headers, body: JSON.stringify(body, null, 2) });
  const json = await res.json();
  if (!('result' in json)) throw new Error(`${fn}: ${JSON.stringify(json)}`);
  return json.result;
}

/** An installation's secret, as the SDK makes one at its first start. */
function newSecret() {
  return crypto.randomBytes(32).toString('base64url');
}

/** The session-start body of an installation; without `devId`, a first launch. */
function startBody(secret, devId) {
  return {
    aKey: PRODUCT, cKey: CLIENT, os: 'ios', viewVer: 0, screenVer: 0, UUID: crypto.randomUUID(),
    locale: 'en_GB', timeZoneStr: 'Europe/London', deviceModel: 'x86_64', bundleId: 'org.example.bench', devSecret: secret, devId,
  };
}

/**
 * A device: the reply of its session start, its secret, its session token and the fields every
 * call of it carries. `send` is the call to make it with (a timed one, in the load benchmark).
 */
async function register(secret = newSecret(), devId = undefined, send = call) {
  const reply = await send('setSDKUser', startBody(secret, devId));
  return { reply, secret, devId: reply.devId, token: reply.sessionToken, base: { aKey: PRODUCT, os: 'ios', devId: reply.devId, cKey: CLIENT } };
}

/**
 * Runs `count` calls, `concurrency` at a time, each as soon as one before it ended, and answers
 * {seconds, perSecond, times (ms, sorted)}. one(i) makes call i. Fails after deadlineMs.
 */
async function closedLoop(count, concurrency, one, deadlineMs = 300 * 1000) {
  const started = Date.now();
  const times = [];
  let next = 0;
  const worker = async () => {
    while (next < count) {
      if (Date.now() - started > deadlineMs) throw new Error('the benchmark ran out of time');
      const i = next++;
      const t0 = process.hrtime.bigint();
      await one(i);
      times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }
  };
  await Promise.all(Array.from({ length: Math.min(concurrency, count) }, worker));
  const seconds = (Date.now() - started) / 1000;
  return { seconds, perSecond: count / seconds, times: times.sort((a, b) => a - b) };
}

/** The p-th percentile of a sorted list. */
function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

const ms = (x) => `${x.toFixed(1)} ms`;

module.exports = { PRODUCT, CLIENT, call, newSecret, startBody, register, closedLoop, percentile, ms };
