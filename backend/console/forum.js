'use strict';
// The forum as the research team sees it: every section, private ones included, every post and
// comment with its author. Operators hide or delete a post or a comment:
//   hiding a post makes it private, so that only its author (and the team) still sees it;
//   hiding a comment keeps its place with its text and pictures withheld from participants;
//   deleting a post removes it with its comments; deleting a comment empties it, as its author would.
const db = require('../cloud/lib/db');
const media = require('../cloud/lib/media');
const { fail, route, objectId } = require('./http');
const { productOf, mediaUrl } = require('./catalogue');
const { audit } = require('./auth');

const attachments = (list) => (Array.isArray(list) ? list : []).map((a) => ({ url: mediaUrl(a && a.media), size: (a && a.size) || [] }))
  .filter((a) => a.url);

const campaigns = route(async (req, res) => {
  const product = await productOf(req);
  const c = db.connection();
  const rows = await c.any(`SELECT "campaignId" AS id, "productKeys" AS products FROM "ForumCampaign"
    WHERE COALESCE("productKeys", '[]'::jsonb) ? $1 ORDER BY "campaignId"`, [product.key]);
  const sections = rows.length === 0 ? [] : await c.any(`SELECT s."objectId" AS id, s."campaignId" AS campaign_id, s."sectionName" AS name,
      s."sectionDesc" AS description, COALESCE(s."isPrivate", false) AS private,
      (SELECT count(*)::int FROM "ForumPost" p WHERE p."sectionId" = s."objectId") AS posts,
      (SELECT count(*)::int FROM "ForumComment" m JOIN "ForumPost" p ON p."objectId" = m."postId" WHERE p."sectionId" = s."objectId") AS comments
    FROM "ForumSection" s WHERE s."campaignId" = ANY($1::text[]) ORDER BY s."campaignId", s.sequence, s."createdAt"`, [rows.map((r) => r.id)]);
  res.json({ product, campaigns: rows.map((r) => ({ ...r, sections: sections.filter((s) => s.campaign_id === r.id) })) });
});

// Authors: a participant's nickname and device, or the research team for administrators' posts.
const AUTHOR = (alias) => `json_build_object('participant', ${alias}."participantId", 'nickname', fp."forumNickName", 'emoji', fp."forumEmoji",
  'devId', fp."devId", 'product', fp."productKey")`;

const section = route(async (req, res) => {
  const product = await productOf(req);
  const sectionId = objectId(req.params.sectionId, 'forum section');
  const c = db.connection();
  const s = await c.oneOrNone(`SELECT "objectId" AS id, "campaignId" AS campaign_id, "sectionName" AS name, "sectionDesc" AS description,
      COALESCE("isPrivate", false) AS private FROM "ForumSection" WHERE "objectId" = $1`, [sectionId]);
  if (!s || !await inCampaign(c, product.key, s.campaign_id)) fail(404, 'unknown forum section');
  const posts = await c.any(`SELECT p."objectId" AS id, p."postTitle" AS title, p."postText" AS text, p.attachments,
      COALESCE(p."isPrivate", false) AS private, jsonb_array_length(COALESCE(p."likedUsers", '[]'::jsonb))::int AS likes,
      p."createdAt" AS at, ${AUTHOR('p')} AS author
    FROM "ForumPost" p LEFT JOIN "ForumParticipant" fp ON fp."objectId" = p."participantId"
    WHERE p."sectionId" = $1 ORDER BY p."createdAt" DESC LIMIT 500`, [sectionId]);
  const comments = posts.length === 0 ? [] : await c.any(`SELECT m."objectId" AS id, m."postId" AS post_id, m."toCommentId" AS to_comment,
      m."commentText" AS text, m.attachments, COALESCE(m."isDeleted", false) AS deleted,
      COALESCE(m."flaggedInappropriate", false) AS hidden, m."createdAt" AS at, ${AUTHOR('m')} AS author
    FROM "ForumComment" m LEFT JOIN "ForumParticipant" fp ON fp."objectId" = m."participantId"
    WHERE m."postId" = ANY($1::text[]) ORDER BY m."createdAt"`, [posts.map((p) => p.id)]);
  const team = (a) => (a.participant ? a : { team: true });
  res.json({
    section: s,
    posts: posts.map((p) => ({
      ...p, author: team(p.author), attachments: attachments(p.attachments),
      // Hidden: private in a public section. In a private section every post is private already.
      hidden: p.private && !s.private,
      comments: comments.filter((m) => m.post_id === p.id).map((m) => ({ ...m, author: team(m.author), attachments: attachments(m.attachments) })),
    })),
  });
});

const ACTIONS = ['hide', 'show', 'delete'];

function actionOf(req) {
  if (!ACTIONS.includes(req.params.action)) fail(404, 'not found');
  return req.params.action;
}

/** The record's campaign must let the product the console has chosen take part. */
async function inCampaign(t, productKey, campaignId) {
  const row = await t.oneOrNone('SELECT 1 AS one FROM "ForumCampaign" WHERE "campaignId" = $1 AND COALESCE("productKeys", \'[]\'::jsonb) ? $2', [campaignId, productKey]);
  return !!row;
}

const medias = (rows) => rows.flatMap((r) => (Array.isArray(r.attachments) ? r.attachments : []).map((a) => a && a.media)).filter(Boolean);

const moderatePost = route(async (req, res) => {
  const product = await productOf(req, req.body);
  const action = actionOf(req);
  const postId = objectId(req.params.postId, 'forum post');
  const done = await db.tx(async (t) => {
    const post = await t.oneOrNone(`SELECT p."objectId", p."campaignId", p."sectionId", p.attachments, COALESCE(s."isPrivate", false) AS section_private
      FROM "ForumPost" p LEFT JOIN "ForumSection" s ON s."objectId" = p."sectionId" WHERE p."objectId" = $1 FOR UPDATE OF p`, [postId]);
    if (!post || !await inCampaign(t, product.key, post.campaignId)) fail(404, 'unknown forum post');
    if (action === 'delete') {
      const gone = await t.any('DELETE FROM "ForumComment" WHERE "postId" = $1 RETURNING attachments', [postId]);
      await t.none('DELETE FROM "ForumPost" WHERE "objectId" = $1', [postId]);
      await t.none('UPDATE "ForumSection" SET "postCount" = GREATEST(COALESCE("postCount", 0) - 1, 0), "updatedAt" = now() WHERE "objectId" = $1', [post.sectionId]);
      await media.remove(t, medias([post, ...gone]));
      return { deleted: postId, comments: gone.length };
    }
    if (post.section_private) fail(400, 'posts of a private section are seen by their authors only already');
    await t.none('UPDATE "ForumPost" SET "isPrivate" = $2, "updatedAt" = now() WHERE "objectId" = $1', [postId, action === 'hide']);
    return { id: postId, hidden: action === 'hide' };
  });
  await audit(req.who, `forum.post.${action}`, product.key, postId);
  res.json(done);
});

const moderateComment = route(async (req, res) => {
  const product = await productOf(req, req.body);
  const action = actionOf(req);
  const commentId = objectId(req.params.commentId, 'forum comment');
  const done = await db.tx(async (t) => {
    const comment = await t.oneOrNone('SELECT "objectId", "campaignId", attachments FROM "ForumComment" WHERE "objectId" = $1 FOR UPDATE', [commentId]);
    if (!comment || !await inCampaign(t, product.key, comment.campaignId)) fail(404, 'unknown forum comment');
    if (action === 'delete') {
      await t.none(`UPDATE "ForumComment" SET "isDeleted" = true, "commentText" = '', attachments = '[]'::jsonb, "updatedAt" = now()
        WHERE "objectId" = $1`, [commentId]);
      await media.remove(t, medias([comment]));
      return { deleted: commentId };
    }
    await t.none('UPDATE "ForumComment" SET "flaggedInappropriate" = $2, "updatedAt" = now() WHERE "objectId" = $1', [commentId, action === 'hide']);
    return { id: commentId, hidden: action === 'hide' };
  });
  await audit(req.who, `forum.comment.${action}`, product.key, commentId);
  res.json(done);
});

module.exports = { campaigns, section, moderatePost, moderateComment };
