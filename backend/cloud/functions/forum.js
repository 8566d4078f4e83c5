'use strict';
// The community forum of a research campaign: sections, posts, comments, likes and the forum
// profiles of participants.
//
// Two kinds of caller:
// - a campaign administrator, signed in (Parse session token) as a user whose
//   "forumAdminCampaigns" names the campaign; only administrators change sections;
// - a participant: a device (its keys and its credential, as in every SDK call) of a product
//   that takes part in the campaign. Its forum account is a ForumParticipant record, made on
//   first use; the record's id is the account id the forum shows ("creator", "likedUsers"), so
//   no host user id or device id ever reaches other participants.
//
// Rules: a participant writes posts and comments only once it has a forum profile (nickname
// and icon); everyone changes or deletes only their own posts and comments (administrators
// any of their campaign); in a private section (and under a post written in one) a participant
// sees only its own posts and comments and the research team's, the team's replies only where it
// sees what they answer; deleted and removed comments keep their place but lose their text and
// pictures.
/* global Parse */
const v = require('../lib/validate');
const id = require('../lib/identity');
const db = require('../lib/db');
const media = require('../lib/media');
const { MASTER } = id;
const { define } = require('../lib/define');

const CAMPAIGN_RE = /^[A-Za-z0-9._-]{1,64}$/;
const EMOJI_RE = /^icons8-[a-z0-9-]{1,60}-50\.png$/;
const IMAGE_MAX_BYTES = 10 * 1024 * 1024;
const MAX_IMAGES = 6;
const PAGE = 1000;

// ---------------------------------------------------------------------------------------------
// Who is asking

/** The signed-in person, if any: a device's own user is no person. */
function personOf(request) {
  return request.user && !id.deviceOfUser(request.user) ? request.user : null;
}

function signedIn(request, b) {
  const user = personOf(request);
  if (!user) v.fail('sign in as a forum administrator first');
  const userId = v.str(b, 'id', { required: true, max: 32 });
  if (userId !== user.id) v.fail('"id" is not the signed-in user');
  return user;
}

function admin(request, b, campaignId) {
  const user = signedIn(request, b);
  const campaigns = user.get('forumAdminCampaigns') || [];
  if (!campaigns.includes(campaignId)) v.fail('not an administrator of this campaign');
  return user;
}

async function campaignOf(campaignId) {
  const c = await new Parse.Query('ForumCampaign').equalTo('campaignId', campaignId).first(MASTER);
  if (!c) v.fail('unknown forum campaign');
  return c;
}

async function participantOf(campaignId, who) {
  return new Parse.Query('ForumParticipant').equalTo('campaignId', campaignId)
    .equalTo('productKey', who.productKey).equalTo('devId', who.devId).first(MASTER);
}

/**
 * The caller inside a campaign: {admin: true, accountId} for a signed-in administrator of it,
 * else {admin: false, accountId, participant} for a device of a product that takes part
 * (its participant record is made on first use).
 */
async function caller(request, b, campaignId) {
  if (personOf(request)) {
    const user = admin(request, b, campaignId);
    return { admin: true, accountId: user.id, participant: null };
  }
  const who = await id.device(b, request);
  const campaign = await campaignOf(campaignId);
  if (!(campaign.get('productKeys') || []).includes(who.productKey)) v.fail('this app takes no part in the forum of this campaign');
  let p = await participantOf(campaignId, who);
  if (!p) {
    // One participant per device and campaign, whichever server process is asked first.
    const objectId = await db.locked([`forum:${campaignId}:${who.productKey}:${who.devId}`], async (t) => {
      const row = await t.oneOrNone('SELECT "objectId" FROM "ForumParticipant" WHERE "campaignId" = $1 AND "productKey" = $2 AND "devId" = $3',
        [campaignId, who.productKey, who.devId]);
      if (row) return row.objectId;
      return db.insert(t, 'ForumParticipant', {
        campaignId, productKey: who.productKey, devId: who.devId, forumNickName: '', forumEmoji: '', screenName: '',
        features: ['forum'],
      });
    });
    p = await new Parse.Query('ForumParticipant').get(objectId, MASTER);
  }
  if (!(p.get('features') || []).includes('forum')) v.fail('the forum is not open to this participant');
  return { admin: false, accountId: p.id, participant: p };
}

function hasProfile(who) {
  return who.admin || (!!who.participant.get('forumNickName') && !!who.participant.get('forumEmoji'));
}

function mayWrite(who) {
  if (!hasProfile(who)) v.fail('create a forum profile first');
}

function campaignIdOf(b) {
  return v.str(b, 'campaignId', { required: true, max: 64, pattern: CAMPAIGN_RE });
}

// ---------------------------------------------------------------------------------------------
// Who sees what
//
// Where a post is private (its section is, or was when it was written) a participant sees only
// its own posts and comments and the research team's. Whatever else it names by id is answered
// exactly as an id that does not exist, and the counts and likes it reads leave out what the
// others did there: a participant learns nothing of who else writes in private, or how much.

async function find(cls, objectId) {
  return new Parse.Query(cls).get(objectId, MASTER).catch(() => null);
}

/** Whether the signed-in user (an administrator, or a device's own user) has a part in the campaign. */
async function takesPart(user, campaignId) {
  const own = id.deviceOfUser(user);
  if (!own) return (user.get('forumAdminCampaigns') || []).includes(campaignId);
  const campaign = await new Parse.Query('ForumCampaign').equalTo('campaignId', campaignId).first(MASTER);
  return !!campaign && (campaign.get('productKeys') || []).includes(own.productKey);
}

/**
 * The record a call names by id (body field `key`) and the caller. Someone with no part in the
 * record's campaign gets the answer of an unknown id, so ids cannot be probed across campaigns.
 */
async function named(request, b, cls, key, unknown) {
  const objectId = v.objectId(b, key, { required: true });
  // Without a credential the call is refused as every device call is, whether the id exists or not.
  if (!request.user) await id.device(b, request);
  const record = await find(cls, objectId);
  if (!record || !request.user || !(await takesPart(request.user, record.get('campaignId')))) v.fail(unknown);
  return { record, who: await caller(request, b, record.get('campaignId')) };
}

/** Whether the caller sees only its own and the team's records under the post (or in the section). */
function guarded(who, section, post) {
  return !who.admin && (!!section.get('isPrivate') || !!(post && post.get('isPrivate')));
}

/** Where guarded: a post is seen by its author, and the team's by everyone. */
function seesPost(who, post) {
  return isOwn(who, post) || !post.get('participantId');
}

/**
 * Where guarded: a comment is seen by its author; the team's by everyone when it answers nobody,
 * else as far as the comment it answers is seen (a reply to another participant's comment would
 * tell what it answers). An answered comment missing from `byId` counts as unseen.
 */
function seesComment(who, c, byId) {
  const passed = new Set();
  for (let cur = c; cur && !passed.has(cur.id); cur = byId.get(cur.get('toCommentId'))) {
    const author = cur.get('participantId');
    if (author) return author === who.accountId;
    if (!cur.get('toCommentId')) return true;
    passed.add(cur.id);
  }
  return false;
}

/** The comment and the chain of comments it answers, as far as seesComment needs them. */
async function withAnswered(c) {
  const byId = new Map([[c.id, c]]);
  for (let cur = c; cur.get('toCommentId') && !byId.has(cur.get('toCommentId'));) {
    cur = await find('ForumComment', cur.get('toCommentId'));
    if (!cur) break;
    byId.set(cur.id, cur);
    if (cur.get('participantId')) break;
  }
  return byId;
}

/** The post and section of a comment and whether the caller is guarded there; null when the caller may not see the comment. */
async function commentSeen(who, c) {
  const post = await find('ForumPost', c.get('postId'));
  const section = post && await find('ForumSection', post.get('sectionId'));
  if (!section) return null;
  const byId = await withAnswered(c);
  const isGuarded = guarded(who, section, post);
  if (isGuarded && !isOwn(who, c) && !(seesPost(who, post) && seesComment(who, c, byId))) return null;
  return { post, section, byId, guarded: isGuarded };
}

/** The post a call names, with its section and the caller, when the caller may see it. */
async function namedPost(request, b) {
  const { record: post, who } = await named(request, b, 'ForumPost', 'postId', 'unknown forum post');
  const section = await find('ForumSection', post.get('sectionId'));
  if (!section || (guarded(who, section, post) && !seesPost(who, post))) v.fail('unknown forum post');
  return { post, section, who };
}

/** The comment a call names, with the caller, when the caller may see it. */
async function namedComment(request, b) {
  const { record: c, who } = await named(request, b, 'ForumComment', 'commentId', 'unknown forum comment');
  const seen = await commentSeen(who, c);
  if (!seen) v.fail('unknown forum comment');
  return { c, who, ...seen };
}

/** Of these account ids, the research team's: administrators are persons, participants are not users at all. */
async function teamAccounts(ids) {
  const wanted = [...new Set(ids)];
  if (wanted.length === 0) return new Set();
  const users = await new Parse.Query(Parse.User).containedIn('objectId', wanted).limit(PAGE).find(MASTER);
  return new Set(users.filter((u) => !id.deviceOfUser(u)).map((u) => u.id));
}

const OPEN = { sees: () => true, likes: (list) => list };

/** How the caller sees the given records: all of them, or (guarded) its own and the team's likes and comments. */
async function lens(who, isGuarded, records) {
  if (!isGuarded) return OPEN;
  const team = await teamAccounts(records.flatMap((r) => r.get('likedUsers') || []));
  return {
    sees: (c, byId) => seesComment(who, c, byId),
    likes: (list) => list.filter((account) => account === who.accountId || team.has(account)),
  };
}

/**
 * The comments under the posts that a guarded caller may see, oldest first. Only its own and
 * the team's are read at all; a team reply whose answered comment is not among them is not seen.
 */
async function guardedComments(who, postIds) {
  if (postIds.length === 0) return [];
  const own = new Parse.Query('ForumComment').equalTo('participantId', who.accountId);
  const team = new Parse.Query('ForumComment').doesNotExist('participantId');
  const found = await Parse.Query.or(own, team).containedIn('postId', postIds).ascending('createdAt').limit(100000).find(MASTER);
  const byId = new Map(found.map((c) => [c.id, c]));
  return found.filter((c) => seesComment(who, c, byId));
}

/** Per section, the posts a participant may not see there. */
async function hiddenPostCounts(who, sections) {
  const ids = sections.map((s) => s.id);
  const closed = sections.filter((s) => s.get('isPrivate')).map((s) => s.id);
  const rows = await db.connection().any(`SELECT "sectionId", count(*)::int AS n FROM "ForumPost"
    WHERE "sectionId" = ANY($1) AND "participantId" IS NOT NULL AND "participantId" <> $2
      AND ("isPrivate" OR "sectionId" = ANY($3)) GROUP BY "sectionId"`, [ids, who.accountId, closed]);
  return new Map(rows.map((r) => [r.sectionId, r.n]));
}

// ---------------------------------------------------------------------------------------------
// Records as the forum screens read them

function participantJson(p) {
  return {
    objectId: p.id,
    userId: p.id,
    forumNickName: p.get('forumNickName') || '',
    forumEmoji: p.get('forumEmoji') || '',
    screenName: p.get('screenName') || '',
    features: p.get('features') || [],
  };
}

function sectionJson(s) {
  return {
    objectId: s.id,
    campaignId: s.get('campaignId'),
    sectionName: s.get('sectionName'),
    sectionDesc: s.get('sectionDesc') || '',
    sequence: s.get('sequence'),
    postCount: s.get('postCount') || 0,
    isPrivate: !!s.get('isPrivate'),
    createdAt: s.createdAt.toISOString(),
    updatedAt: s.updatedAt.toISOString(),
  };
}

function attachmentsJson(record) {
  return (record.get('attachments') || []).map((a) => ({ url: media.signedUrl(a.media), size: a.size || [] }));
}

async function participantsById(ids) {
  const wanted = [...new Set(ids.filter(Boolean))];
  if (wanted.length === 0) return new Map();
  const found = await new Parse.Query('ForumParticipant').containedIn('objectId', wanted).limit(PAGE).find(MASTER);
  return new Map(found.map((p) => [p.id, p]));
}

function authorFields(record, participants) {
  const out = { creator: { objectId: record.get('creatorId') } };
  const p = participants.get(record.get('participantId'));
  if (p) out.participant = participantJson(p);
  return out;
}

function postJson(post, participants, view = OPEN) {
  return {
    objectId: post.id,
    sectionId: post.get('sectionId'),
    postTitle: post.get('postTitle'),
    postText: post.get('postText'),
    ...authorFields(post, participants),
    attachments: attachmentsJson(post),
    likedUsers: view.likes(post.get('likedUsers') || []),
    commentCount: post.get('commentCount') || 0,
    priority: post.get('priority') || 0,
    isPrivate: !!post.get('isPrivate'),
    createdAt: post.createdAt.toISOString(),
    updatedAt: post.updatedAt.toISOString(),
  };
}

function commentCore(c, participants, view) {
  const out = {
    objectId: c.id,
    postId: c.get('postId'),
    ...authorFields(c, participants),
    likedUsers: view.likes(c.get('likedUsers') || []),
    isDeleted: !!c.get('isDeleted'),
    flaggedInappropriate: !!c.get('flaggedInappropriate'),
    createdAt: c.createdAt.toISOString(),
  };
  // What its author deleted, or an administrator removed, keeps its place without its content.
  const gone = out.isDeleted || out.flaggedInappropriate;
  out.commentText = gone ? '' : c.get('commentText');
  out.attachments = gone ? [] : attachmentsJson(c);
  return out;
}

function commentJson(c, byId, participants, view) {
  const out = commentCore(c, participants, view);
  const to = byId.get(c.get('toCommentId'));
  if (to && view.sees(to, byId)) out.toComment = commentCore(to, participants, view);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Input

function text(b, key, { required, max }) {
  const value = (v.str(b, key, { required, max, allowControl: true }) || '').trim();
  if (required && !value) v.fail(`"${key}" must not be blank`);
  // Line breaks and tabs are text; other control characters are not.
  if (/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/.test(value)) v.fail(`"${key}" contains control characters`);
  return value;
}

/** Attached pictures: Base64 JPEG or PNG files, stored as media. */
function images(b) {
  const list = v.arr(b, 'images', { max: MAX_IMAGES });
  if (!list) return [];
  return list.map((item, i) => {
    if (typeof item !== 'string') v.fail(`"images"[${i}] must be a Base64 text`);
    const bytes = v.base64({ image: item }, 'image', { required: true, maxBytes: IMAGE_MAX_BYTES });
    const kind = media.sniff(bytes);
    if (kind !== 'jpg' && kind !== 'png') v.fail(`"images"[${i}] must hold a JPEG or PNG image`);
    return { bytes, kind };
  });
}

/**
 * Stores attached pictures, counted against the quota of the device that sent them (an
 * administrator's against the campaign's); returns the attachments to keep on the record.
 */
async function storeImages(list, who, campaignId) {
  if (list.length === 0) return [];
  const owner = who.admin ? { productKey: `forum:${campaignId}`, devId: who.accountId }
    : { productKey: who.participant.get('productKey'), devId: who.participant.get('devId') };
  const attachments = list.map(({ kind }) => ({ media: media.newName(kind) }));
  await db.tx(async (t) => {
    for (let i = 0; i < list.length; i += 1) await media.storeAs(t, attachments[i].media, list[i].bytes, owner.productKey, owner.devId);
  });
  return attachments;
}

async function removeImages(records) {
  const names = [].concat(records).flatMap((r) => (r.get('attachments') || []).map((a) => a.media));
  if (names.length) await db.tx((t) => media.remove(t, names));
}

async function sectionById(sectionId) {
  const s = await new Parse.Query('ForumSection').get(sectionId, MASTER).catch(() => null);
  if (!s) v.fail('unknown forum section');
  return s;
}

async function postById(postId) {
  const p = await new Parse.Query('ForumPost').get(postId, MASTER).catch(() => null);
  if (!p) v.fail('unknown forum post');
  return p;
}

async function commentById(commentId) {
  const c = await new Parse.Query('ForumComment').get(commentId, MASTER).catch(() => null);
  if (!c) v.fail('unknown forum comment');
  return c;
}

function isOwn(who, record) {
  return record.get('creatorId') === who.accountId;
}

async function bump(className, objectId, field, by) {
  const o = Parse.Object.extend(className).createWithoutData(objectId);
  o.increment(field, by);
  await o.save(null, MASTER);
}

/**
 * Adds or takes back the account's like (`like`: true adds, false takes back, absent toggles),
 * serialised per record (across server processes) so that two likes at once cannot drop one another.
 */
function toggleLike(record, load, accountId, like) {
  return db.locked([`forum-like:${record.id}`], async () => {
    const fresh = await load(record.id);
    const liked = fresh.get('likedUsers') || [];
    const wanted = like === undefined ? !liked.includes(accountId) : like;
    if (wanted === liked.includes(accountId)) return fresh;
    fresh.set('likedUsers', wanted ? [...liked, accountId] : liked.filter((x) => x !== accountId));
    await fresh.save(null, MASTER);
    return fresh;
  });
}

// ---------------------------------------------------------------------------------------------
// Sections

function sectionFields(b) {
  const name = v.str(b, 'sectionName', { required: true, max: 200 }).trim();
  if (!name) v.fail('"sectionName" must not be blank');
  const desc = (v.str(b, 'sectionDesc', { max: 2000, allowControl: true }) || '').trim();
  const sequence = v.int(b, 'sequence', { required: true, min: 0, max: 100000 });
  const isPrivate = v.bool(b, 'isPrivate');
  return { sectionName: name, sectionDesc: desc, sequence, ...(isPrivate === undefined ? {} : { isPrivate }) };
}

define('createForumSection', async (b, request) => {
  const campaignId = v.str(b, 'campaignId', { required: true, max: 64 });
  const user = admin(request, b, campaignId);
  const s = new Parse.Object('ForumSection');
  s.set({ campaignId, postCount: 0, isPrivate: false, createdBy: user.id, ...sectionFields(b) });
  await s.save(null, MASTER);
  return sectionJson(s);
});

async function ownSection(b) {
  return sectionById(v.objectId(b, 'sectionId', { required: true }));
}

define('updateForumSection', async (b, request) => {
  signedIn(request, b);
  const s = await ownSection(b);
  admin(request, b, s.get('campaignId'));
  const campaignId = v.str(b, 'campaignId', { max: 64 });
  if (campaignId !== undefined && campaignId !== s.get('campaignId')) v.fail('a section cannot move to another campaign');
  s.set(sectionFields(b));
  await s.save(null, MASTER);
  return sectionJson(s);
});

define('deleteForumSection', async (b, request) => {
  signedIn(request, b);
  const s = await ownSection(b);
  admin(request, b, s.get('campaignId'));
  const posts = await new Parse.Query('ForumPost').equalTo('sectionId', s.id).limit(PAGE).find(MASTER);
  for (const post of posts) await destroyPost(post);
  await s.destroy(MASTER);
  return { deleted: s.id };
});

define('getForumSections', async (b, request) => {
  const campaignId = campaignIdOf(b);
  const who = await caller(request, b, campaignId);
  const sections = await new Parse.Query('ForumSection').equalTo('campaignId', campaignId)
    .ascending('sequence').addAscending('createdAt').limit(PAGE).find(MASTER);
  const hidden = who.admin ? new Map() : await hiddenPostCounts(who, sections);
  return sections.map((s) => {
    const out = sectionJson(s);
    if (hidden.has(s.id)) out.postCount = Math.max(0, out.postCount - hidden.get(s.id));
    return out;
  });
});

// ---------------------------------------------------------------------------------------------
// Participants

define('getForumParticipant', async (b, request) => {
  const who = await caller(request, b, campaignIdOf(b));
  return who.admin ? {} : participantJson(who.participant);
});

define('saveForumProfile', async (b, request) => {
  const campaignId = campaignIdOf(b);
  if (personOf(request)) v.fail('administrators have no forum profile');
  const who = await caller(request, b, campaignId);
  const participantId = v.objectId(b, 'participantId');
  if (participantId !== undefined && participantId !== who.participant.id) v.fail('"participantId" is not this participant');
  const nickName = text(b, 'forumNickName', { required: true, max: 40 });
  if ([...nickName].length < 2) v.fail('"forumNickName" must have at least 2 characters');
  const emoji = v.str(b, 'forumEmoji', { required: true, max: 80, pattern: EMOJI_RE });
  who.participant.set({ forumNickName: nickName, forumEmoji: emoji });
  await who.participant.save(null, MASTER);
  return participantJson(who.participant);
});

// ---------------------------------------------------------------------------------------------
// Posts

/**
 * Posts as the caller reads them. Under a guarded post the comment count and the likes are those
 * of what the caller sees, so that they tell nothing of other participants.
 */
async function postsReply(posts, who, section) {
  const closed = posts.filter((p) => guarded(who, section, p));
  const view = await lens(who, closed.length > 0, closed);
  const counts = new Map(closed.map((p) => [p.id, 0]));
  for (const c of await guardedComments(who, [...counts.keys()])) counts.set(c.get('postId'), counts.get(c.get('postId')) + 1);
  const participants = await participantsById(posts.map((p) => p.get('participantId')));
  return posts.map((p) => {
    if (!counts.has(p.id)) return postJson(p, participants);
    return { ...postJson(p, participants, view), commentCount: counts.get(p.id) };
  });
}

define('getForumPosts', async (b, request) => {
  const { record: section, who } = await named(request, b, 'ForumSection', 'sectionId', 'unknown forum section');
  const posts = await new Parse.Query('ForumPost').equalTo('sectionId', section.id).ascending('createdAt').limit(PAGE).find(MASTER);
  return postsReply(posts.filter((p) => !guarded(who, section, p) || seesPost(who, p)), who, section);
});

define('saveForumPost', async (b, request) => {
  const sectionId = v.objectId(b, 'sectionId');
  let existing = null;
  let section;
  let who;
  if (v.has(b, 'postId')) ({ post: existing, section, who } = await namedPost(request, b));
  else ({ record: section, who } = await named(request, b, 'ForumSection', 'sectionId', 'unknown forum section'));
  if (existing && sectionId !== undefined && sectionId !== existing.get('sectionId')) v.fail('a post cannot move to another section');
  mayWrite(who);
  if (existing && !isOwn(who, existing) && !who.admin) v.fail('only its author changes a post');
  const title = text(b, 'postTitle', { required: true, max: 200 });
  const body = text(b, 'postText', { required: true, max: 20000 });
  const pictures = images(b);
  const post = existing || new Parse.Object('ForumPost');
  if (!existing) {
    post.set({
      campaignId: section.get('campaignId'), sectionId: section.id, creatorId: who.accountId, likedUsers: [],
      commentCount: 0, priority: 0, isPrivate: !!section.get('isPrivate'), attachments: [],
    });
    if (!who.admin) post.set('participantId', who.participant.id);
  }
  post.set({ postTitle: title, postText: body });
  const replaced = v.has(b, 'images') && existing ? existing.get('attachments') || [] : [];
  if (v.has(b, 'images')) post.set('attachments', await storeImages(pictures, who, section.get('campaignId')));
  await post.save(null, MASTER);
  if (replaced.length) await db.tx((t) => media.remove(t, replaced.map((a) => a.media)));
  if (!existing) await bump('ForumSection', section.id, 'postCount', 1);
  return (await postsReply([post], who, section))[0];
});

async function destroyPost(post) {
  const comments = await new Parse.Query('ForumComment').equalTo('postId', post.id).limit(PAGE).find(MASTER);
  if (comments.length) await Parse.Object.destroyAll(comments, MASTER);
  await post.destroy(MASTER);
  await removeImages([post, ...comments]);
}

define('deleteForumPost', async (b, request) => {
  const { post, who } = await namedPost(request, b);
  if (!isOwn(who, post) && !who.admin) v.fail('only its author deletes a post');
  await destroyPost(post);
  await bump('ForumSection', post.get('sectionId'), 'postCount', -1);
  return { deleted: post.id };
});

define('likeForumPost', async (b, request) => {
  const { post, section, who } = await namedPost(request, b);
  v.str(b, 'userId', { max: 64 });
  const saved = await toggleLike(post, postById, who.accountId);
  return (await postsReply([saved], who, section))[0];
});

// ---------------------------------------------------------------------------------------------
// Comments

async function commentsReply(comments, allById, view) {
  const ids = [];
  for (const c of comments) {
    ids.push(c.get('participantId'));
    const to = allById.get(c.get('toCommentId'));
    if (to) ids.push(to.get('participantId'));
  }
  const participants = await participantsById(ids);
  return comments.map((c) => commentJson(c, allById, participants, view));
}

define('getForumComments', async (b, request) => {
  const { post, section, who } = await namedPost(request, b);
  const isGuarded = guarded(who, section, post);
  const shown = isGuarded ? await guardedComments(who, [post.id])
    : await new Parse.Query('ForumComment').equalTo('postId', post.id).ascending('createdAt').limit(PAGE).find(MASTER);
  return commentsReply(shown, new Map(shown.map((c) => [c.id, c])), await lens(who, isGuarded, shown));
});

define('saveForumComment', async (b, request) => {
  const { post, section, who } = await namedPost(request, b);
  mayWrite(who);
  const toCommentId = v.objectId(b, 'toCommentId');
  let answered = new Map();
  let to = null;
  if (toCommentId !== undefined) {
    to = await find('ForumComment', toCommentId);
    const seen = to && to.get('campaignId') === post.get('campaignId') && await commentSeen(who, to);
    if (!seen) v.fail('unknown forum comment');
    if (to.get('postId') !== post.id) v.fail('"toCommentId" is not a comment of this post');
    answered = seen.byId;
  }
  const commentText = text(b, 'commentText', { required: true, max: 20000 });
  const pictures = images(b);
  const c = new Parse.Object('ForumComment');
  c.set({
    campaignId: post.get('campaignId'), postId: post.id, creatorId: who.accountId, commentText, likedUsers: [],
    isDeleted: false, flaggedInappropriate: false, attachments: await storeImages(pictures, who, post.get('campaignId')),
  });
  if (to) c.set('toCommentId', to.id);
  if (!who.admin) c.set('participantId', who.participant.id);
  await c.save(null, MASTER);
  await bump('ForumPost', post.id, 'commentCount', 1);
  const byId = new Map([...answered, [c.id, c]]);
  return (await commentsReply([c], byId, await lens(who, guarded(who, section, post), [...byId.values()])))[0];
});

/** A comment the caller named, as it reads it now. */
async function commentReply(c, who, seen) {
  const byId = new Map([...seen.byId, [c.id, c]]);
  return (await commentsReply([c], byId, await lens(who, seen.guarded, [...byId.values()])))[0];
}

define('deleteForumComment', async (b, request) => {
  const { c, who, ...seen } = await namedComment(request, b);
  if (!isOwn(who, c)) v.fail('only its author deletes a comment');
  const attached = c.get('attachments') || [];
  c.set({ isDeleted: true, commentText: '', attachments: [] });
  await c.save(null, MASTER);
  if (attached.length) await db.tx((t) => media.remove(t, attached.map((a) => a.media)));
  return commentReply(c, who, seen);
});

define('likeForumComment', async (b, request) => {
  const { c, who, ...seen } = await namedComment(request, b);
  v.str(b, 'userId', { max: 64 });
  return commentReply(await toggleLike(c, commentById, who.accountId), who, seen);
});

// ---------------------------------------------------------------------------------------------
// Erasing a device ("removeAllDB")

/**
 * Erases what a device holds in the forum, as its author deleting each piece would: its posts go
 * with the comments under them; its comments on other posts keep their place in the thread but
 * lose their text and pictures; its likes are taken back; its forum profiles go. Returns how many
 * records went or were emptied.
 */
async function eraseDevice(productKey, devId) {
  const participants = await new Parse.Query('ForumParticipant').equalTo('productKey', productKey).equalTo('devId', devId)
    .limit(PAGE).find(MASTER);
  let count = 0;
  for (const p of participants) {
    for (const post of await new Parse.Query('ForumPost').equalTo('participantId', p.id).limit(PAGE).find(MASTER)) {
      await destroyPost(post);
      await bump('ForumSection', post.get('sectionId'), 'postCount', -1);
      count += 1;
    }
    const comments = await new Parse.Query('ForumComment').equalTo('participantId', p.id).limit(PAGE).find(MASTER);
    for (const c of comments) {
      if (c.get('isDeleted') && !(c.get('attachments') || []).length && !c.get('commentText')) continue;
      const attached = c.get('attachments') || [];
      c.set({ isDeleted: true, commentText: '', attachments: [] });
      await c.save(null, MASTER);
      if (attached.length) await db.tx((t) => media.remove(t, attached.map((a) => a.media)));
      count += 1;
    }
    for (const [cls, load] of [['ForumPost', postById], ['ForumComment', commentById]]) {
      for (const liked of await new Parse.Query(cls).containsAll('likedUsers', [p.id]).limit(PAGE).find(MASTER)) await toggleLike(liked, load, p.id, false);
    }
    await p.destroy(MASTER);
    count += 1;
  }
  return count;
}

// ---------------------------------------------------------------------------------------------
// Seed and report (called by the operator functions)

const DEMO_SECTIONS = [
  { seedKey: 'forum-ideas', sectionName: 'Ideas for the shop', sectionDesc: 'What would make shopping with us better?', sequence: 0, isPrivate: false },
  { seedKey: 'forum-diary', sectionName: 'Shopping diary', sectionDesc: 'Only you and the research team read what you write here.', sequence: 1, isPrivate: true },
];

/** The demo campaign: which products take part, and its first sections. Idempotent. */
async function seedForum(campaignId, productKeys) {
  let c = await new Parse.Query('ForumCampaign').equalTo('campaignId', campaignId).first(MASTER);
  if (!c) c = new Parse.Object('ForumCampaign');
  c.set({ campaignId, productKeys });
  await c.save(null, MASTER);
  for (const s of DEMO_SECTIONS) {
    let section = await new Parse.Query('ForumSection').equalTo('campaignId', campaignId).equalTo('seedKey', s.seedKey).first(MASTER);
    if (!section) {
      section = new Parse.Object('ForumSection');
      section.set({ campaignId, postCount: 0, createdBy: 'seed', ...s });
      await section.save(null, MASTER);
    }
  }
}

/** Report lines of what the participants of one product wrote and liked in the forum. */
async function forumReport(productKey, q) {
  const participants = await new Parse.Query('ForumParticipant').equalTo('productKey', productKey).ascending('createdAt').limit(100000).find(MASTER);
  const byId = new Map(participants.map((p) => [p.id, p]));
  const ids = [...byId.keys()];
  const lines = [];
  for (const p of participants) {
    lines.push(`forum-participant devId=${p.get('devId')} participant=${p.id} campaign=${p.get('campaignId')} nickName=${q(p.get('forumNickName'))} emoji=${q(p.get('forumEmoji'))}`);
  }
  if (ids.length === 0) return lines;
  const posts = await new Parse.Query('ForumPost').containedIn('participantId', ids).ascending('createdAt').limit(100000).find(MASTER);
  const comments = await new Parse.Query('ForumComment').containedIn('participantId', ids).ascending('createdAt').limit(100000).find(MASTER);
  const dev = (r) => byId.get(r.get('participantId')).get('devId');
  for (const p of posts) {
    lines.push(`forum-post devId=${dev(p)} id=${p.id} section=${p.get('sectionId')} title=${q(p.get('postTitle'))} likes=${(p.get('likedUsers') || []).length} comments=${p.get('commentCount') || 0} attachments=${(p.get('attachments') || []).length}`);
  }
  for (const c of comments) {
    lines.push(`forum-comment devId=${dev(c)} id=${c.id} post=${c.get('postId')} toComment=${c.get('toCommentId') || '-'} text=${q(c.get('commentText'))} likes=${(c.get('likedUsers') || []).length} deleted=${!!c.get('isDeleted')}`);
  }
  // Likes by this product's participants, on anything in the forum.
  for (const [cls, kind] of [['ForumPost', 'post'], ['ForumComment', 'comment']]) {
    const campaigns = [...new Set(participants.map((p) => p.get('campaignId')))];
    const liked = await new Parse.Query(cls).containedIn('campaignId', campaigns).ascending('createdAt').limit(100000).find(MASTER);
    for (const r of liked) {
      for (const account of r.get('likedUsers') || []) {
        if (byId.has(account)) lines.push(`forum-like devId=${byId.get(account).get('devId')} ${kind}=${r.id}`);
      }
    }
  }
  return lines;
}

module.exports = { seedForum, forumReport, eraseDevice };
