'use strict';
// Forum sections need a signed-in campaign administrator.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, SDK_HEADERS, call, callError, raw, newDevice, JPEG, report, sql } = require('./helpers');

const STATE = require('../config').stateDir;
const CAMPAIGN = 'vld-demo-campaign';

// Logins are rate-limited per address, so the file signs in once.
let administrator = null;
function signIn() {
  administrator = administrator || (async () => {
    const password = fs.readFileSync(path.join(STATE, 'forum-admin.password'), 'utf8').trim();
    const res = await fetch(`${ROOT}/parse/login`, {
      method: 'POST', headers: SDK_HEADERS, body: JSON.stringify({ username: 'forum-admin', password }),
    });
    const json = await res.json();
    assert.equal(res.status, 200, JSON.stringify(json));
    const headers = { ...SDK_HEADERS, 'X-Parse-Session-Token': json.sessionToken };
    const ask = (fn, body) => call(fn, { id: json.objectId, campaignId: CAMPAIGN, ...body }, headers);
    return { userId: json.objectId, headers, ask };
  })();
  return administrator;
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
  const { base, headers } = await newDevice(productKey);
  const ask = (fn, body = {}) => call(fn, { ...base, campaignId: CAMPAIGN, ...body });
  const refuse = (fn, body, pattern) => callError(fn, { ...base, campaignId: CAMPAIGN, ...body }, pattern);
  const me = await ask('getForumParticipant');
  return { base, headers, ask, refuse, me };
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

// A private section of its own: the team's question; from each of two participants a post, a
// comment under it, and an answer to the question that the team answers twice (the second time
// answering its own answer); the team's word to everybody; likes of both. Nicknames hold a space
// so that no object id can contain one by chance.
async function privateSection() {
  const team = await signIn();
  const section = await team.ask('createForumSection', { sectionName: 'Diary', sectionDesc: 'Only you and the research team read it.', sequence: 90, isPrivate: true });
  const question = await team.ask('saveForumPost', { sectionId: section.objectId, postTitle: 'Week 1', postText: 'Tell us' });
  const people = [];
  for (const nick of ['Ann Lee', 'Bob Ray']) {
    const p = await withProfile(nick);
    p.post = await p.ask('saveForumPost', { sectionId: section.objectId, postTitle: `${nick}'s week`, postText: `${nick} wrote this` });
    p.onOwn = await p.ask('saveForumComment', { postId: p.post.objectId, commentText: `${nick} adds to it` });
    p.comment = await p.ask('saveForumComment', { postId: question.objectId, commentText: `${nick} answers` });
    p.answer = await team.ask('saveForumComment', { postId: question.objectId, toCommentId: p.comment.objectId, commentText: `Team to ${nick}` });
    p.again = await team.ask('saveForumComment', { postId: question.objectId, toCommentId: p.answer.objectId, commentText: `Team again to ${nick}` });
    p.likedQuestion = await p.ask('likeForumPost', { postId: question.objectId });
    people.push(p);
  }
  const toAll = await team.ask('saveForumComment', { postId: question.objectId, commentText: 'Team to all' });
  for (const p of people) p.likedToAll = await p.ask('likeForumComment', { commentId: toAll.objectId });
  const [ann, bob] = people;
  return { team, section, question, toAll, ann, bob };
}

test('in a private section a participant sees its own posts and comments and the team\'s, and counts and likes of those only', async () => {
  const f = await privateSection();
  for (const [me, other] of [[f.ann, f.bob], [f.bob, f.ann]]) {
    const nick = me.me.forumNickName;
    const sections = await me.ask('getForumSections');
    assert.equal(sections.find((s) => s.objectId === f.section.objectId).postCount, 2);
    const posts = await me.ask('getForumPosts', { sectionId: f.section.objectId });
    assert.deepEqual(posts.map((p) => [p.postTitle, p.commentCount, p.likedUsers]),
      [['Week 1', 4, [me.me.userId]], [`${nick}'s week`, 1, []]]);
    const thread = await me.ask('getForumComments', { postId: f.question.objectId });
    assert.deepEqual(thread.map((c) => [c.commentText, c.toComment && c.toComment.commentText, c.likedUsers]), [
      [`${nick} answers`, undefined, []],
      [`Team to ${nick}`, `${nick} answers`, []],
      [`Team again to ${nick}`, `Team to ${nick}`, []],
      ['Team to all', undefined, [me.me.userId]],
    ]);
    const own = await me.ask('getForumComments', { postId: me.post.objectId });
    assert.deepEqual(own.map((c) => c.commentText), [`${nick} adds to it`]);
    // The answers to its likes show its own like only, though the other may have liked first, and
    // count only the comments it saw then (its answer and the team's two).
    assert.deepEqual([me.likedQuestion.likedUsers, me.likedQuestion.commentCount], [[me.me.userId], 3]);
    assert.deepEqual(me.likedToAll.likedUsers, [me.me.userId]);
    const seen = JSON.stringify([sections, posts, thread, own, me.likedQuestion, me.likedToAll]);
    for (const secret of [other.me.forumNickName, other.me.userId, other.post.objectId, other.comment.objectId, other.answer.objectId, other.again.objectId]) {
      assert.ok(!seen.includes(secret), `${nick} read ${secret}`);
    }
  }
  // The team reads everything of its campaign.
  const all = await f.team.ask('getForumPosts', { sectionId: f.section.objectId });
  assert.deepEqual(all.map((p) => [p.postTitle, p.commentCount, p.likedUsers.length]),
    [['Week 1', 7, 2], ["Ann Lee's week", 1, 0], ["Bob Ray's week", 1, 0]]);
  assert.equal((await f.team.ask('getForumComments', { postId: f.question.objectId })).length, 7);
  assert.equal((await f.team.ask('getForumSections')).find((s) => s.objectId === f.section.objectId).postCount, 3);
  await f.ann.refuse('createForumSection', { sectionName: 'Mine', sequence: 9 }, /sign in/);
  await f.team.ask('deleteForumSection', { sectionId: f.section.objectId });
});

async function sectionRows(sectionId) {
  const db = sql();
  return {
    section: await db.one('SELECT * FROM "ForumSection" WHERE "objectId" = $1', [sectionId]),
    posts: await db.any('SELECT * FROM "ForumPost" WHERE "sectionId" = $1 ORDER BY "objectId"', [sectionId]),
    comments: await db.any(`SELECT c.* FROM "ForumComment" c JOIN "ForumPost" p ON p."objectId" = c."postId"
      WHERE p."sectionId" = $1 ORDER BY c."objectId"`, [sectionId]),
  };
}

// What an attacker sends, made from the victim's ids `v`, and what a participant of the campaign
// is answered. `f` holds ids the attacker may know: the team's question, a public section and
// the attacker's own post.
const ATTACKS = [
  ['getForumComments', /unknown forum post/, (v) => ({ postId: v.post })],
  ['likeForumPost', /unknown forum post/, (v) => ({ postId: v.post })],
  ['deleteForumPost', /unknown forum post/, (v) => ({ postId: v.post })],
  ['saveForumPost', /unknown forum post/, (v) => ({ postId: v.post, postTitle: 'Mine', postText: 'now' })],
  ['saveForumPost', /unknown forum post/, (v, f) => ({ postId: v.post, sectionId: f.ideas, postTitle: 'Moved', postText: 'out' })],
  ['saveForumComment', /unknown forum post/, (v) => ({ postId: v.post, commentText: 'Hello' })],
  ['likeForumComment', /unknown forum comment/, (v) => ({ commentId: v.comment })],
  ['likeForumComment', /unknown forum comment/, (v) => ({ commentId: v.onOwn })],
  ['likeForumComment', /unknown forum comment/, (v) => ({ commentId: v.answer })],
  ['likeForumComment', /unknown forum comment/, (v) => ({ commentId: v.again })],
  ['deleteForumComment', /unknown forum comment/, (v) => ({ commentId: v.comment })],
  ['saveForumComment', /unknown forum comment/, (v, f) => ({ postId: f.question, toCommentId: v.comment, commentText: 'Re' })],
  ['saveForumComment', /unknown forum comment/, (v, f) => ({ postId: f.question, toCommentId: v.again, commentText: 'Re' })],
  ['saveForumComment', /unknown forum comment/, (v, f) => ({ postId: f.own, toCommentId: v.onOwn, commentText: 'Re' })],
];

test('nobody reaches what a participant wrote in private by naming its ids: the answer is that of an unknown id, and nothing changes', async () => {
  const f = await privateSection();
  const ideas = (await f.ann.ask('getForumSections')).find((s) => !s.isPrivate).objectId;
  const idsOf = (p) => ({ post: p.post.objectId, comment: p.comment.objectId, onOwn: p.onOwn.objectId, answer: p.answer.objectId, again: p.again.objectId });
  const madeUp = Object.fromEntries(Object.keys(idsOf(f.ann)).map((k) => [k, 'NoSuchId42']));
  const outsider = await newDevice('vld-review-native');
  const attackers = [
    ['Bob against Ann', f.bob.base, f.bob.headers, f.ann, f.bob],
    ['Ann against Bob', f.ann.base, f.ann.headers, f.bob, f.ann],
    ['a device outside the campaign', outsider.base, outsider.headers, f.ann, null],
    ['a caller without credential', f.bob.base, SDK_HEADERS, f.ann, f.bob],
  ];
  for (const [who, base, headers, victim, attacker] of attackers) {
    const known = { question: f.question.objectId, ideas, own: attacker ? attacker.post.objectId : f.question.objectId };
    for (const [fn, pattern, make] of ATTACKS) {
      const before = await sectionRows(f.section.objectId);
      const send = (ids) => raw(fn, { ...base, campaignId: CAMPAIGN, ...make(ids, known) }, headers);
      const got = await send(idsOf(victim));
      const unknown = await send(madeUp);
      const row = `${who}: ${fn} ${JSON.stringify(make(idsOf(victim), known))}`;
      assert.ok(got.json && !('result' in got.json), `${row} answered ${got.text}`);
      assert.deepEqual([got.status, got.json], [unknown.status, unknown.json], row);
      if (attacker && headers !== SDK_HEADERS) assert.match(got.json.error, pattern, row);
      assert.deepEqual(await sectionRows(f.section.objectId), before, `${row} changed the forum`);
    }
  }
  await f.team.ask('deleteForumSection', { sectionId: f.section.objectId });
});

test('a private section that opens keeps private what was written in it; one that closes hides what participants wrote before', async () => {
  const f = await privateSection();
  const fields = { sectionId: f.section.objectId, sectionName: 'Diary', sequence: 90 };
  await f.team.ask('updateForumSection', { ...fields, isPrivate: false });
  const open = await f.team.ask('saveForumPost', { sectionId: f.section.objectId, postTitle: 'Open question', postText: 'Anyone?' });
  const hers = await f.ann.ask('saveForumComment', { postId: open.objectId, commentText: 'Ann says' });
  const his = await f.bob.ask('saveForumComment', { postId: open.objectId, toCommentId: hers.objectId, commentText: 'Bob agrees' });
  assert.equal(his.toComment.commentText, 'Ann says');
  assert.deepEqual((await f.bob.ask('getForumPosts', { sectionId: f.section.objectId })).map((p) => p.postTitle),
    ['Week 1', "Bob Ray's week", 'Open question']);
  await f.bob.refuse('likeForumPost', { postId: f.ann.post.objectId }, /unknown forum post/);
  assert.deepEqual((await f.bob.ask('getForumComments', { postId: f.question.objectId })).map((c) => c.commentText),
    ['Bob Ray answers', 'Team to Bob Ray', 'Team again to Bob Ray', 'Team to all']);

  await f.team.ask('updateForumSection', { ...fields, isPrivate: true });
  const thread = async (p) => (await p.ask('getForumComments', { postId: open.objectId })).map((c) => [c.commentText, c.toComment && c.toComment.commentText]);
  assert.deepEqual(await thread(f.ann), [['Ann says', undefined]]);
  assert.deepEqual(await thread(f.bob), [['Bob agrees', undefined]], 'his reply no longer quotes her');
  assert.equal((await f.bob.ask('likeForumComment', { commentId: his.objectId })).toComment, undefined, 'nor when he likes it');
  assert.equal((await f.ann.ask('getForumPosts', { sectionId: f.section.objectId })).find((p) => p.objectId === open.objectId).commentCount, 1);
  await f.team.ask('deleteForumSection', { sectionId: f.section.objectId });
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
