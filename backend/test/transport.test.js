'use strict';
// The envelope and the server's outer defences: keys, closed routes, malformed bodies.
const test = require('node:test');
const assert = require('node:assert/strict');
const { ROOT, SDK_HEADERS, raw, callError, newDevice } = require('./helpers');

test('the application id and REST key are required', async () => {
  const cases = [
    ['no keys', { 'Content-Type': 'application/json' }],
    ['wrong REST key', { ...SDK_HEADERS, 'X-Parse-REST-API-Key': 'not-the-key' }],
    ['wrong application id', { ...SDK_HEADERS, 'X-Parse-Application-Id': 'other-app' }],
  ];
  for (const [name, headers] of cases) {
    const r = await raw('setSDKUser', { aKey: 'vld-test-product', cKey: 'vld-demo-client', UUID: 'u' }, headers);
    assert.equal(r.status, 403, name);
    assert.equal(r.json.error, 'unauthorized', name);
    assert.ok(!('result' in r.json), name);
  }
});

test('only cloud functions are reachable: class, schema, file, batch and config routes are closed', async () => {
  const { devId } = await newDevice();
  const probes = [
    ['GET', '/parse/classes/Device'],
    ['POST', '/parse/classes/Device', { devId: 'x' }],
    ['GET', `/parse/classes/Device?where=${encodeURIComponent(JSON.stringify({ devId }))}`],
    ['GET', '/parse/schemas'],
    ['GET', '/parse/config'],
    ['POST', '/parse/batch', { requests: [] }],
    ['POST', '/parse/files/x.txt', 'hello'],
    ['GET', '/parse/users/me'],
    ['POST', '/parse/users', { username: 'u', password: 'p' }],
  ];
  for (const [method, path, body] of probes) {
    const res = await fetch(`${ROOT}${path}`, {
      method, headers: SDK_HEADERS, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    assert.equal(res.status, 404, `${method} ${path}: ${text.slice(0, 200)}`);
    assert.ok(!text.includes(devId), `${method} ${path} leaked a device`);
  }
});

test('bodies that are not a JSON object are refused with a message', async () => {
  const notJson = await raw('getMyTasks', '{"aKey": ');
  assert.equal(notJson.status, 400);
  assert.ok(notJson.json && typeof notJson.json.error === 'string');
  await callError('getMyTasks', [1, 2, 3], /must be a JSON object|"aKey" is required/);
  await callError('getMyTasks', {}, /"aKey" is required/);
});

test('operator functions refuse device requests', async () => {
  await callError('adminSeed', {}, /not allowed/);
  await callError('adminReport', { productKey: 'vld-test-product' }, /not allowed/);
  await callError('adminMedia', { name: 'x' }, /not allowed/);
});

test('an unknown function answers an error, not a result', async () => {
  // The benchmarks' function that does nothing exists only on a server started for them.
  for (const name of ['noSuchFunction', 'benchNoop']) {
    const r = await raw(name, {});
    assert.ok(r.json && !('result' in r.json) && typeof r.json.error === 'string', name);
  }
});
