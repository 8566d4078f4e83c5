'use strict';
// The server's outer limits, on a server process of their own with low settings: bodies refused
// before they are parsed (with the memory that costs), storage quotas, and screen names past the
// product's limit. (Requests per address and per device: attacks-transport.test.js.)
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const crypto = require('node:crypto');
const { SDK_HEADERS, TEST_PRODUCT, call, callError, newDevice, nowS, report, startServer, JPEG } = require('./helpers');

let server;
test.before(async () => {
  server = await startServer({
    VLD_RATE_PER_ADDRESS: '0', VLD_RATE_PER_DEVICE: '0', VLD_QUOTA_DEVICE_BYTES: String(2 * JPEG.length + 10),
    VLD_MAX_VIEWS: '1', VLD_INFLIGHT_BODY_BYTES: String(96 * 1024 * 1024),
  });
});
test.after(() => server && server.stop());

function rssKb(pid) {
  const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return Number(m[1]);
}

async function post(fn, body, headers) {
  try {
    const res = await fetch(`${server.root}/parse/functions/${fn}`, { method: 'POST', headers, body });
    return { status: res.status, json: await res.json().catch(() => null) };
  } catch (e) {
    return { status: 0, error: e };
  }
}

// Stays under this many bytes of growth while it refuses the bodies below (each is 64 MB).
const RSS_GROWTH_BOUND_KB = 120 * 1024;

test('oversized and deeply nested bodies are refused before they are parsed; memory stays bounded', async (t) => {
  const size = 64 * 1024 * 1024 - 1024;
  const nested = Buffer.alloc(size, '{},');
  nested[0] = 0x5b;
  const big = Buffer.alloc(size, 'A');
  const base = rssKb(server.pid);
  let peak = base;
  const sampler = setInterval(() => { peak = Math.max(peak, rssKb(server.pid)); }, 5);
  const noKeys = { 'Content-Type': 'application/json' };
  const results = await Promise.all([
    post('logScreenShot', nested, noKeys),
    post('setSDKUser', nested, noKeys),
    post('makeRecordingObject', big, noKeys),
    post('getMyTasks', nested, SDK_HEADERS),
    post('logScreenShot', nested, SDK_HEADERS),
  ]);
  clearInterval(sampler);
  peak = Math.max(peak, rssKb(server.pid));
  // Without keys: refused unread. A small call: too large. A media call: not its shape.
  assert.deepEqual(results.map((r) => r.status), [403, 403, 403, 413, 400]);
  assert.ok(peak - base < RSS_GROWTH_BOUND_KB, `grew by ${Math.round((peak - base) / 1024)} MB`);
  t.diagnostic(`grew by ${Math.round((peak - base) / 1024)} MB`);
  // Still serving afterwards.
  assert.ok((await newDevice(TEST_PRODUCT, {}, server.root)).devId);
});

test('a device\'s stored media stops at its quota, and deleting gives room back', async () => {
  const d = await newDevice(TEST_PRODUCT, {}, server.root);
  const pack = (await call('getMyTasks', d.base, undefined, server.root)).availableSurveys.find((p) => p.packType === 'survey');
  const questionId = (await call('getFullSurveySections', { ...d.base, packId: pack.objectId }, undefined, server.root)).questions[0].objectId;
  const upload = (sequence) => ({ ...d.base, id: 'r', base64: JPEG.toString('base64'), questionId, sequence });
  const first = await call('makeUserUploadImage', upload(1), undefined, server.root);
  await call('makeUserUploadImage', upload(2), undefined, server.root);
  await callError('makeUserUploadImage', upload(3), /storage quota/, undefined, server.root);
  await call('deleteUserUploadImage', { ...d.base, id: 'r', objectId: first.objectId }, undefined, server.root);
  await call('makeUserUploadImage', upload(4), undefined, server.root);
});

test('past the product\'s number of screen names a new name is answered and logged without an id', async () => {
  const d = await newDevice();
  await call('setViewName', { ...d.base, viewName: 'HomeScreen' });
  const name = `Late${crypto.randomBytes(4).toString('hex')}`;
  const r = await call('setViewName', { ...d.base, viewName: name }, undefined, server.root);
  assert.ok(!(name in r.viewDic));
  const sId = `late${crypto.randomBytes(6).toString('hex')}`;
  await call('setSDKUser', { ...d.base, UUID: 'u', prevSData: [[name, nowS(), 'X']], prevSId: sId }, undefined, server.root);
  const next = await call('logSession', { ...d.base, sId: `${sId}n`, new: true, log: [[0, nowS()]] }, undefined, server.root);
  const text = report();
  assert.match(text, new RegExp(`^visit session=\\S+ seq=1 ts=\\S+ viewId=- view="${name}"$`, 'm'));
  assert.match(text, new RegExp(`^session id=${next.sessionId} devId=${d.devId} `, 'm'));
});
