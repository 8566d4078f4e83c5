'use strict';
// Talks to the running backend exactly as the SDK does: POST /parse/functions/<name> with the
// SDK's three headers and a pretty-printed JSON body.
const assert = require('node:assert/strict');
const crypto = require('node:crypto');

const PORT = Number(process.env.VLD_BACKEND_PORT || 1337);
const ROOT = `http://127.0.0.1:${PORT}`;
const APP_ID = process.env.VLD_PARSE_APP_ID || 'Rb7Tq2KxLm9VcW4nPz3H';
const REST_KEY = process.env.VLD_PARSE_REST_KEY || 'Gd5Jh8QsYt1XfM6kNa2E';
const SDK_HEADERS = {
  'X-Parse-REST-API-Key': REST_KEY,
  'X-Parse-Application-Id': APP_ID,
  'Content-Type': 'application/json',
};
const TEST_PRODUCT = 'vld-test-product';
const DEMO_CLIENT = 'vld-demo-client';

async function raw(fn, body, headers = SDK_HEADERS) {
  const res = await fetch(`${ROOT}/parse/functions/${fn}`, {
    method: 'POST',
    headers,
    body: typeof body === 'string' ? body : JSON.stringify(body, null, 2),
  });
  const text = await res.text();
  let json = null;
  try { json = JSON.parse(text); } catch (e) { /* not JSON */ }
  return { status: res.status, json, text };
}

/** Calls a function and returns its "result"; fails the test on an error reply. */
async function call(fn, body, headers) {
  const r = await raw(fn, body, headers);
  assert.ok(r.json && 'result' in r.json, `${fn} failed: ${r.status} ${r.text.slice(0, 300)}`);
  return r.json.result;
}

/** Calls a function that must fail with Parse error 141 whose message matches `pattern`. */
async function callError(fn, body, pattern, headers) {
  const r = await raw(fn, body, headers);
  assert.ok(r.json && !('result' in r.json), `${fn} should fail but answered ${r.text.slice(0, 300)}`);
  assert.equal(r.json.code, 141, `${fn}: expected code 141, got ${r.text.slice(0, 300)}`);
  assert.match(r.json.error, pattern);
  return r.json;
}

/** A new installation: session start without a device id, as on a first launch. */
async function newDevice(productKey = TEST_PRODUCT, extra = {}) {
  const reply = await call('setSDKUser', {
    aKey: productKey, cKey: DEMO_CLIENT, os: 'ios', viewVer: 0, screenVer: 0,
    UUID: crypto.randomUUID(), locale: 'en_GB', timeZoneStr: 'Europe/London', deviceModel: 'x86_64', ...extra,
  });
  const base = { aKey: productKey, os: 'ios', devId: reply.devId, cKey: DEMO_CLIENT };
  return { reply, base, devId: reply.devId };
}

const nowS = () => Math.round(Date.now() / 1000);

// Smallest files the server recognises by their first bytes.
const JPEG = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), crypto.randomBytes(60), Buffer.from([0xff, 0xd9])]);
const MP4 = Buffer.concat([Buffer.from([0, 0, 0, 24]), Buffer.from('ftypisom'), Buffer.alloc(12), crypto.randomBytes(64)]);

module.exports = { ROOT, SDK_HEADERS, TEST_PRODUCT, DEMO_CLIENT, raw, call, callError, newDevice, nowS, JPEG, MP4 };
