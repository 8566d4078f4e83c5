'use strict';
// Storage classes. Survey content and JSON sent by devices are kept as JSON text ("...Json"):
// the database's JSON type does not keep key order, and branching rules depend on it. Names a
// host app chooses (attribute names, screen names with custom titles) are kept as JSON text too:
// they may contain "." or start with "$", which keys of an object field may not. The older object
// fields ("attributes", "customViewDic") are still read for records written before.
// Every class is closed to clients (master key only); devices reach their data
// only through the cloud functions, which check who is asking. Indexes that a unique index of
// cloud/lib/db.js already provides (the same columns, or these first) are not declared here.

const S = { type: 'String' };
const N = { type: 'Number' };
const B = { type: 'Boolean' };
const D = { type: 'Date' };
const O = { type: 'Object' };
const A = { type: 'Array' };

const CLOSED = {
  find: {}, count: {}, get: {}, create: {}, update: {}, delete: {}, addField: {}, protectedFields: {},
};

function cls(className, fields, indexes = {}) {
  return { className, fields, indexes, classLevelPermissions: CLOSED };
}

const schemaDefinitions = [
  // A device's own user (devId, productKey) or a person's account (forum administrators).
  cls('_User', { forumAdminCampaigns: A, devId: S, productKey: S }),
  // Parse leaves these two open to any client by default; sessions are made by Parse itself on
  // /login and by Cloud Code, both with the master key.
  cls('_Role', {}),
  cls('_Session', {}),
  cls('Client', { clientKey: S, name: S, killed: B }, { client_key: { clientKey: 1 } }),
  cls('Product', {
    productKey: S, clientKey: S, name: S, killed: B,
    storeReviewType: S, storeReviewSurveyId: S,
    offerIntercepts: B, offerSurveys: B, taskCooldownDays: N,
    viewVer: N, screenVer: N, customViewDicJson: S, customViewDic: O, defaultSurveyViews: A,
  }),
  cls('Device', {
    devId: S, productKey: S, clientKey: S, uuid: S, userId: S, locale: S, timeZone: S,
    carrier: S, deviceModel: S, bundleId: S, os: S, sessionStarts: N, attributesJson: S, attributes: O,
    eventCountersJson: S, shownIntercepts: A, completedPacks: A, lastSeen: D, dirtyLogReports: N,
    defaultSurveyView: S, secretHash: S, credentialUser: S, viewsNamed: N, titlesNamed: N, taskSeenAt: D,
  }),
  cls('View', { productKey: S, name: S, viewId: N }),
  cls('Screenshot', {
    productKey: S, viewId: N, viewName: S, devId: S, media: S, bytes: N,
  }),
  cls('Session', {
    productKey: S, devId: S, startedAt: D, endedAt: D, segmentCount: N,
  }, { session_device: { productKey: 1, devId: 1, startedAt: -1 } }),
  cls('SessionSegment', {
    productKey: S, devId: S, sessionId: S, sId: S, isNew: B, log: A, startTs: N, endTs: N,
    events: A, sessionCount: N, via: S, dropped: N,
  }),
  cls('Event', {
    productKey: S, devId: S, type: S, name: S, text: S, valuesJson: S, ts: D, reportId: S,
  }),
  cls('ErrorLog', { productKey: S, devId: S, error: S, ts: D, reportId: S }),
  cls('Intercept', {
    productKey: S, seedKey: S, title: S, desc: S, type: S, options: O, active: B, audience: O, order: N,
    samplePercent: N, responseCap: N,
  }, { intercept_product: { productKey: 1 } }),
  cls('InterceptEvent', { productKey: S, devId: S, interceptId: S, kind: S }),
  cls('InterceptResult', {
    productKey: S, devId: S, interceptId: S, type: S, email: S, phone: S, media: S, bytes: N, reportId: S,
  }),
  cls('InterceptResponse', { productKey: S, devId: S, detailsJson: S, reportId: S }),
  cls('SurveyPack', {
    productKey: S, seedKey: S, packType: S, title: S, promtView: O, isRequired: B, expiration: D,
    active: B, audience: O, role: S, order: N, samplePercent: N, responseCap: N,
  }, { pack_product: { productKey: 1 } }),
  cls('SurveySection', {
    productKey: S, packId: S, seedKey: S, order: N, title: S, desc: S, sectionLayout: A,
    nextSectionId: S, attachedImageURL: S, attachedImageSize: A, attachedVideoURL: S,
  }, { section_pack: { packId: 1 } }),
  cls('SurveyQuestions', { productKey: S, packId: S, seedKey: S, contentJson: S }, { question_pack: { packId: 1 } }),
  cls('SurveyAssets', { productKey: S, packId: S, seedKey: S, contentJson: S }, { asset_pack: { packId: 1 } }),
  cls('SurveyImageAssets', { productKey: S, packId: S, seedKey: S, url: S }, { image_pack: { packId: 1 } }),
  cls('SurveyAnswer', {
    productKey: S, devId: S, packId: S, sectionId: S, packType: S, answersJson: S, duration: N,
    nextSectionId: S, campaignId: S, channel: S,
  }),
  cls('Review', { productKey: S, devId: S, rating: N, feedback: S, answersJson: S }),
  cls('Upload', {
    productKey: S, devId: S, userLabel: S, questionId: S, sequence: N, size: A, mediaType: S,
    media: S, bytes: N, exifJson: S, profileName: S,
  }, { upload_device: { productKey: 1, devId: 1 } }),
  cls('Recording', {
    productKey: S, devId: S, userLabel: S, questionId: S, type: S, duration: N, transcription: S,
    media: S, bytes: N,
  }),
  cls('ForumSection', {
    campaignId: S, sectionName: S, sectionDesc: S, sequence: N, postCount: N, isPrivate: B, createdBy: S, seedKey: S,
  }),
  cls('ForumCampaign', { campaignId: S, productKeys: A }, { forum_campaign: { campaignId: 1 } }),
  cls('ForumParticipant', {
    campaignId: S, productKey: S, devId: S, forumNickName: S, forumEmoji: S, screenName: S, features: A,
  }),
  cls('ForumPost', {
    campaignId: S, sectionId: S, participantId: S, creatorId: S, postTitle: S, postText: S, attachments: A,
    likedUsers: A, commentCount: N, priority: N, isPrivate: B,
  }, { forum_post_section: { sectionId: 1 } }),
  cls('ForumComment', {
    campaignId: S, postId: S, participantId: S, creatorId: S, toCommentId: S, commentText: S, attachments: A,
    likedUsers: A, isDeleted: B, flaggedInappropriate: B,
  }, { forum_comment_post: { postId: 1 } }),
];

module.exports = { schemaDefinitions };
