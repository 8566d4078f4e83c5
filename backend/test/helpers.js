'use strict';
// Talks to the running backend exactly as the SDK does: POST /parse/functions/<name> with the
// SDK's three headers and a pretty-printed JSON body.
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');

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

// Secrets and session tokens of the devices the tests registered, by device id. The SDK sends its
// installation's secret with every "setSDKUser" and its session token with every other call; so
// do these helpers when a body names a device of theirs and the caller gave no headers of its own.
const secrets = new Map();
const credentials = new Map();

function headersFor(fn, body) {
  const token = fn !== 'setSDKUser' && body && typeof body === 'object' && credentials.get(body.devId);
  return token ? { ...SDK_HEADERS, 'X-Parse-Session-Token': token } : SDK_HEADERS;
}

function withSecret(fn, body) {
  if (fn !== 'setSDKUser' || !body || typeof body !== 'object' || 'devSecret' in body || !secrets.has(body.devId)) return body;
  return { ...body, devSecret: secrets.get(body.devId) };
}

function remember(fn, json) {
  const result = json && json.result;
  if (fn === 'setSDKUser' && result && result.devId && result.sessionToken) credentials.set(result.devId, result.sessionToken);
}

/** A fresh installation secret, as the SDK makes one. */
function newSecret() {
  return crypto.randomBytes(32).toString('base64url');
}

/**
 * fetch, sent again once when the connection closed before any answer: a kept-alive connection
 * the server end closed (its idle timeout) just as the call went out. On a loaded machine the
 * client's own idle timer fires late and this happens now and then. A refused connection, a reset
 * after an answer began, and every answer are left as they are.
 */
async function fetchAnswered(url, init) {
  try {
    return await fetch(url, init);
  } catch (e) {
    const code = e.cause && e.cause.code;
    if (code !== 'UND_ERR_SOCKET' && code !== 'ECONNRESET') throw e;
    return fetch(url, init);
  }
}

async function raw(fn, body, headers = headersFor(fn, body), root = ROOT) {
  const res = await fetchAnswered(`${root}/parse/functions/${fn}`, {
    method: 'POST',
    headers,
    body: typeof body === 'string' ? body : JSON.stringify(withSecret(fn, body), null, 2),
  });
  const text = await res.text();
  let json = null;
  try { json = JSON.parse(text); } catch (e) { /* not JSON */ }
  remember(fn, json);
  return { status: res.status, json, text };
}

/** Calls a function and returns its "result"; fails the test on an error reply. */
async function call(fn, body, headers, root) {
  const r = await raw(fn, body, headers, root);
  assert.ok(r.json && 'result' in r.json, `${fn} failed: ${r.status} ${r.text.slice(0, 300)}`);
  return r.json.result;
}

/** Calls a function that must fail with Parse error 141 whose message matches `pattern`. */
async function callError(fn, body, pattern, headers, root) {
  const r = await raw(fn, body, headers, root);
  assert.ok(r.json && !('result' in r.json), `${fn} should fail but answered ${r.text.slice(0, 300)}`);
  assert.equal(r.json.code, 141, `${fn}: expected code 141, got ${r.text.slice(0, 300)}`);
  assert.match(r.json.error, pattern);
  return r.json;
}

/** Calls a function as a caller without the credential it needs: Parse's "invalid session" (209), nothing else. */
async function callRefused(fn, body, headers, root) {
  const r = await raw(fn, body, headers, root);
  assert.ok(r.json && !('result' in r.json), `${fn} should be refused but answered ${r.text.slice(0, 300)}`);
  assert.equal(r.json.code, 209, `${fn}: expected code 209, got ${r.text.slice(0, 300)}`);
  return r.json;
}

/**
 * A new installation: session start without a device id, as on a first launch. Answers the reply,
 * the base fields of the device's calls, its id, its secret and the headers with its credential.
 */
async function newDevice(productKey = TEST_PRODUCT, extra = {}, root = ROOT) {
  const devSecret = extra.devSecret || newSecret();
  const reply = await call('setSDKUser', {
    aKey: productKey, cKey: DEMO_CLIENT, os: 'ios', viewVer: 0, screenVer: 0,
    UUID: crypto.randomUUID(), locale: 'en_GB', timeZoneStr: 'Europe/London', deviceModel: 'x86_64', ...extra, devSecret,
  }, SDK_HEADERS, root);
  secrets.set(reply.devId, devSecret);
  const base = { aKey: productKey, os: 'ios', devId: reply.devId, cKey: DEMO_CLIENT };
  const headers = { ...SDK_HEADERS, 'X-Parse-Session-Token': reply.sessionToken };
  return { reply, base, devId: reply.devId, devSecret, headers };
}

/** Addresses of the server processes behind the public port (the public one when there is one). */
function instanceRoots() {
  const state = require('../config').stateDir;
  let n = 1;
  try { n = Number(fs.readFileSync(path.join(state, 'run', 'instances'), 'utf8')) || 1; } catch (e) { /* one */ }
  if (n < 2) return [ROOT];
  const base = Number(process.env.VLD_INSTANCE_BASE_PORT || PORT + 10000);
  return Array.from({ length: n }, (_, i) => `http://127.0.0.1:${base + i}`);
}

/**
 * Starts one more server process on the shared database with its own settings (low limits),
 * on a port of its own; resolves {root, pid, stop()} once it answers.
 */
async function startServer(env) {
  const base = Number(process.env.VLD_INSTANCE_BASE_PORT || PORT + 10000);
  const port = base + 8;
  const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js')], {
    env: { ...process.env, ...env, VLD_INSTANCE_PORT: String(port), VLD_SERVER_PID_FILE: '' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const root = `http://127.0.0.1:${port}`;
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
  for (let i = 0; i < 300; i++) {
    if (child.exitCode !== null) throw new Error(`server exited: ${stderr.slice(-500)}`);
    try {
      if ((await fetch(`${root}/parse/health`)).ok) return { root, pid: child.pid, stop };
    } catch (e) { /* not yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  await stop();
  throw new Error('server did not answer');
}

let db = null;
/**
 * The backend's database, for fixtures the functions cannot make and faults they cannot cause;
 * the connection is closed when the test file ends.
 */
function sql() {
  if (!db) {
    db = require('../cloud/lib/db');
    require('node:test').after(() => db.close());
  }
  return db.connection();
}

const nowS = () => Math.round(Date.now() / 1000);

// Smallest files the server recognises by their first bytes.
const JPEG = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), crypto.randomBytes(60), Buffer.from([0xff, 0xd9])]);
const MP4 = Buffer.concat([Buffer.from([0, 0, 0, 24]), Buffer.from('ftypisom'), Buffer.alloc(12), crypto.randomBytes(64)]);

/** The operator report of a product (tools/admin.js report). */
function report(productKey = TEST_PRODUCT) {
  return execFileSync('node', [path.join(__dirname, '..', 'tools', 'admin.js'), 'report', productKey], { encoding: 'utf8', maxBuffer: 1 << 30 });
}

module.exports = { sql, report, instanceRoots, startServer, ROOT, SDK_HEADERS, TEST_PRODUCT, DEMO_CLIENT, raw, call, callError, callRefused, newDevice, newSecret, nowS, JPEG, MP4 };
