'use strict';
// Forum sections need a signed-in campaign administrator.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, SDK_HEADERS, call, callError, newDevice, JPEG, report } = require('./helpers');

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

// Participants are devices of the campaign's products, identified by their keys as in every call.
async function participant(productKey = 'vld-test-product') {
  const { base } = await newDevice(productKey);
  const ask = (fn, body = {}) => call(fn, { ...base, campaignId: CAMPAIGN, ...body });
  const refuse = (fn, body, pattern) => callError(fn, { ...base, campaignId: CAMPAIGN, ...body }, pattern);
  const me = await ask('getForumParticipant');
  return { base, ask, refuse, me };
}

async function withProfile(nick) {
  const p = await participant();
  p.me = await p.ask('saveForumProfile', { forumNickName: ` ${nick} `, forumEmoji: 'icons8-cat-face-50.png' });
  return p;
}

test('a participant reads sections, needs a profile to write, then posts, comments and likes', async () => {
  const ann = await participant();
  assert.deepEqual(ann.me.features, ['forum']);
  assert.equal(ann.me.userId, ann.me.objectId);
  const sections = await ann.ask('getForumSections');
  const ideas = sections.find((s) => s.sectionName === 'Ideas for the shop');
  assert.ok(ideas, JSON.stringify(sections));
  await ann.refuse('saveForumPost', { sectionId: ideas.objectId, postTitle: 'Hi', postText: 'There' }, /forum profile first/);
  await ann.refuse('saveForumProfile', { forumNickName: 'A', forumEmoji: 'icons8-cat-face-50.png' }, /at least 2/);
  await ann.refuse('saveForumProfile', { forumNickName: 'Ann', forumEmoji: '../etc/passwd' }, /invalid format/);
  ann.me = await ann.ask('saveForumProfile', { forumNickName: ' Ann ', forumEmoji: 'icons8-cat-face-50.png' });
  assert.equal(ann.me.forumNickName, 'Ann');

  const post = await ann.ask('saveForumPost', { sectionId: ideas.objectId, postTitle: ' Gift wrap ', postText: 'Please\noffer it', images: [JPEG.toString('base64')] });
  assert.equal(post.postTitle, 'Gift wrap');
  assert.equal(post.postText, 'Please\noffer it');
  assert.equal(post.participant.forumNickName, 'Ann');
  assert.equal(post.creator.objectId, ann.me.userId);
  assert.equal(post.attachments.length, 1);
  assert.match(post.attachments[0].url, /\/media\/[a-f0-9]{32}\.jpg\?/);
  const after = (await ann.ask('getForumSections')).find((s) => s.objectId === ideas.objectId);
  assert.equal(after.postCount, ideas.postCount + 1);

  const bob = await withProfile('Bob');
  const listed = (await bob.ask('getForumPosts', { sectionId: ideas.objectId })).find((p) => p.objectId === post.objectId);
  assert.ok(listed);
  const liked = await bob.ask('likeForumPost', { postId: post.objectId, userId: bob.me.userId });
  assert.deepEqual(liked.likedUsers, [bob.me.userId]);
  const comment = await bob.ask('saveForumComment', { postId: post.objectId, commentText: 'Yes!' });
  const reply = await ann.ask('saveForumComment', { postId: post.objectId, toCommentId: comment.objectId, commentText: 'Thanks' });
  assert.equal(reply.toComment.objectId, comment.objectId);
  assert.equal(reply.toComment.participant.forumNickName, 'Bob');
  assert.deepEqual((await ann.ask('likeForumComment', { commentId: comment.objectId })).likedUsers, [ann.me.userId]);
  assert.deepEqual((await ann.ask('likeForumComment', { commentId: comment.objectId })).likedUsers, [], 'a second like takes it back');
  assert.equal((await ann.ask('getForumPosts', { sectionId: ideas.objectId })).find((p) => p.objectId === post.objectId).commentCount, 2);

  // Only authors change and delete their own; a deleted comment keeps its place without its text.
  await bob.refuse('saveForumPost', { postId: post.objectId, postTitle: 'Mine', postText: 'now' }, /only its author/);
  await bob.refuse('deleteForumPost', { postId: post.objectId }, /only its author/);
  await ann.refuse('deleteForumComment', { commentId: comment.objectId }, /only its author/);
  const deleted = await bob.ask('deleteForumComment', { commentId: comment.objectId });
  assert.equal(deleted.isDeleted, true);
  assert.equal(deleted.commentText, '');
  const comments = await ann.ask('getForumComments', { postId: post.objectId });
  assert.deepEqual(comments.map((c) => [c.commentText, c.isDeleted]), [['', true], ['Thanks', false]]);
  assert.deepEqual(await ann.ask('deleteForumPost', { postId: post.objectId }), { deleted: post.objectId });
  await ann.refuse('getForumComments', { postId: post.objectId }, /unknown forum post/);
});

test('in a private section a participant sees its own comments, replies to them and the team\'s', async () => {
  const ann = await withProfile('Ann');
  const bob = await withProfile('Bob');
  const diary = (await ann.ask('getForumSections')).find((s) => s.isPrivate);
  const post = await ann.ask('saveForumPost', { sectionId: diary.objectId, postTitle: 'Week 1', postText: 'Tell us' });
  const mine = await ann.ask('saveForumComment', { postId: post.objectId, commentText: 'Ann here' });
  const his = await bob.ask('saveForumComment', { postId: post.objectId, commentText: 'Bob here' });
  const { userId, headers } = await signIn();
  const asAdmin = (fn, body) => call(fn, { id: userId, campaignId: CAMPAIGN, ...body }, headers);
  await asAdmin('saveForumComment', { postId: post.objectId, toCommentId: his.objectId, commentText: 'To Bob' });
  await asAdmin('saveForumComment', { postId: post.objectId, toCommentId: mine.objectId, commentText: 'To Ann' });
  await asAdmin('saveForumComment', { postId: post.objectId, commentText: 'To all' });
  const texts = async (p) => (await p.ask('getForumComments', { postId: post.objectId })).map((c) => c.commentText);
  assert.deepEqual(await texts(ann), ['Ann here', 'To Ann', 'To all']);
  assert.deepEqual(await texts(bob), ['Bob here', 'To Bob', 'To all']);
  assert.equal((await asAdmin('getForumComments', { postId: post.objectId })).length, 5);
  await ann.refuse('createForumSection', { sectionName: 'Mine', sequence: 9 }, /sign in/);
});

test('devices of products outside the campaign have no forum', async () => {
  const { base } = await newDevice('vld-review-native');
  await callError('getForumSections', { ...base, campaignId: CAMPAIGN }, /takes no part/);
  const ann = await participant();
  await ann.refuse('getForumSections', { campaignId: 'no-such-campaign' }, /unknown forum campaign/);
});

test('removing all data of a device erases its forum records and keeps the threads of others', async () => {
  const ann = await withProfile('Ann');
  const bob = await withProfile('Bob');
  const ideas = (await bob.ask('getForumSections')).find((s) => s.sectionName === 'Ideas for the shop');
  const hers = await ann.ask('saveForumPost', { sectionId: ideas.objectId, postTitle: 'Mine', postText: 'Gone soon', images: [JPEG.toString('base64')] });
  const his = await bob.ask('saveForumPost', { sectionId: ideas.objectId, postTitle: 'His', postText: 'Stays' });
  await bob.ask('saveForumComment', { postId: hers.objectId, commentText: 'Under her post' });
  const said = await ann.ask('saveForumComment', { postId: his.objectId, commentText: 'Ann on Bob', images: [JPEG.toString('base64')] });
  const answer = await bob.ask('saveForumComment', { postId: his.objectId, toCommentId: said.objectId, commentText: 'Bob to Ann' });
  await ann.ask('likeForumPost', { postId: his.objectId });
  await ann.ask('likeForumComment', { commentId: answer.objectId });
  await bob.ask('likeForumPost', { postId: his.objectId });
  const postsBefore = (await bob.ask('getForumSections')).find((s) => s.objectId === ideas.objectId).postCount;

  const erased = await call('removeAllDB', { aKey: 'vld-test-product', devId: ann.base.devId });
  assert.equal(erased.removed, true);
  // Her post went with the comments under it, and its picture with it.
  const posts = await bob.ask('getForumPosts', { sectionId: ideas.objectId });
  assert.ok(!posts.some((p) => p.objectId === hers.objectId));
  assert.equal((await fetch(hers.attachments[0].url)).status, 404);
  assert.equal((await bob.ask('getForumSections')).find((s) => s.objectId === ideas.objectId).postCount, postsBefore - 1);
  // Her comment keeps its place in his thread without its text, picture or author; her likes are taken back.
  assert.deepEqual(posts.find((p) => p.objectId === his.objectId).likedUsers, [bob.me.userId]);
  const thread = await bob.ask('getForumComments', { postId: his.objectId });
  assert.deepEqual(thread.map((c) => [c.commentText, c.isDeleted, c.attachments.length, !!c.participant, c.likedUsers.length]),
    [['', true, 0, false, 0], ['Bob to Ann', false, 0, true, 0]]);
  assert.equal((await fetch(said.attachments[0].url)).status, 404);
  const text = report();
  assert.ok(!text.includes(ann.base.devId) && !text.includes(ann.me.objectId), 'nothing of hers in the report');
  assert.match(text, new RegExp(`^forum-post devId=${bob.base.devId} id=${his.objectId} .* likes=1 comments=2 `, 'm'));
});
