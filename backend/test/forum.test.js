'use strict';
// Forum sections need a signed-in campaign administrator.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, SDK_HEADERS, call, callError } = require('./helpers');

const STATE = require('../config').stateDir;
const CAMPAIGN = 'vld-demo-campaign';

async function signIn() {
  const password = fs.readFileSync(path.join(STATE, 'forum-admin.password'), 'utf8').trim();
  const res = await fetch(`${ROOT}/parse/login`, {
    method: 'POST', headers: SDK_HEADERS, body: JSON.stringify({ username: 'forum-admin', password }),
  });
  const json = await res.json();
  assert.equal(res.status, 200, JSON.stringify(json));
  return { userId: json.objectId, headers: { ...SDK_HEADERS, 'X-Parse-Session-Token': json.sessionToken } };
}

test('an administrator creates, updates and deletes sections of their campaign', async () => {
  const { userId, headers } = await signIn();
  const created = await call('createForumSection', { id: userId, campaignId: CAMPAIGN, sectionName: '  Ideas  ', sectionDesc: 'Share ideas', sequence: 0 }, headers);
  assert.equal(created.sectionName, 'Ideas');
  assert.equal(created.postCount, 0);
  assert.equal(created.isPrivate, false);
  assert.match(created.objectId, /^[A-Za-z0-9]{10}$/);
  const updated = await call('updateForumSection', { id: userId, campaignId: CAMPAIGN, sectionId: created.objectId, sectionName: 'Ideas and wishes', sectionDesc: '', sequence: 3 }, headers);
  assert.equal(updated.objectId, created.objectId);
  assert.equal(updated.sectionName, 'Ideas and wishes');
  assert.equal(updated.sequence, 3);
  await callError('createForumSection', { id: userId, campaignId: CAMPAIGN, sectionName: '   ', sequence: 1 }, /must not be blank/, headers);
  await callError('createForumSection', { id: userId, campaignId: 'other-campaign', sectionName: 'X', sequence: 1 }, /not an administrator/, headers);
  await callError('createForumSection', { id: 'someoneElse', campaignId: CAMPAIGN, sectionName: 'X', sequence: 1 }, /not the signed-in user/, headers);
  assert.deepEqual(await call('deleteForumSection', { id: userId, sectionId: created.objectId }, headers), { deleted: created.objectId });
  await callError('deleteForumSection', { id: userId, sectionId: created.objectId }, /unknown forum section/, headers);
});

test('without a signed-in administrator the forum calls are refused', async () => {
  await callError('createForumSection', { id: 'x', campaignId: CAMPAIGN, sectionName: 'Ideas', sequence: 0 }, /sign in/);
  await callError('deleteForumSection', { id: 'x', sectionId: 'abcdefghij' }, /sign in/);
});
