'use strict';
// Survey content, answers, uploaded images, recordings and file links.
/* global Parse */
const v = require('../lib/validate');
const id = require('../lib/identity');
const media = require('../lib/media');
const db = require('../lib/db');
const tasks = require('../lib/tasks');
const config = require('../../config');
const { define } = require('../lib/define');
const { packOf } = require('./tasks');

const { MASTER } = id;
const IMAGE_MAX_BYTES = 10 * 1024 * 1024;
const VIDEO_MAX_BYTES = 45 * 1024 * 1024;
const ANSWERS_MAX_BYTES = 256 * 1024;
const FINISH = 'FINISH';

// Stored survey content writes its own server's address as "{PUBLIC}" so that links stay
// right whatever address the server is reached under.
function expand(value) {
  return JSON.parse(JSON.stringify(value).split('{PUBLIC}').join(config.publicUrl));
}

function layoutIds(layout) {
  const questions = [];
  const assets = [];
  for (const entry of Array.isArray(layout) ? layout : []) {
    if (!entry || typeof entry !== 'object') continue;
    if (typeof entry.question === 'string') questions.push(entry.question);
    else if (typeof entry.item === 'string') assets.push(entry.item);
    else if (Array.isArray(entry.grids)) questions.push(...entry.grids.filter((x) => typeof x === 'string'));
  }
  return { questions, assets };
}

function sectionJson(s) {
  const out = { objectId: s.id, title: s.get('title') || '', desc: s.get('desc') || '', sectionLayout: s.get('sectionLayout') || [] };
  for (const k of ['nextSectionId', 'attachedImageURL', 'attachedImageSize', 'attachedVideoURL']) {
    if (s.get(k) !== undefined && s.get(k) !== null) out[k] = s.get(k);
  }
  return out;
}

function byIds(cls, packId, ids) {
  if (ids.length === 0) return Promise.resolve([]);
  return new Parse.Query(cls).equalTo('packId', packId).containedIn('objectId', ids).limit(1000).find(MASTER);
}

async function sectionContent(section, { withAssets = true } = {}) {
  const packId = section.get('packId');
  const ids = layoutIds(section.get('sectionLayout'));
  const [questions, assets] = await Promise.all([
    byIds('SurveyQuestions', packId, ids.questions),
    withAssets ? byIds('SurveyAssets', packId, ids.assets) : [],
  ]);
  const rank = new Map(ids.questions.map((qid, i) => [qid, i]));
  questions.sort((a, c) => rank.get(a.id) - rank.get(c.id));
  const qJson = questions.map((q) => ({ ...JSON.parse(q.get('contentJson') || '{}'), objectId: q.id, className: 'SurveyQuestions' }));
  const reply = { section: sectionJson(section), questions: qJson };
  if (withAssets) {
    const imageIds = new Set();
    for (const q of qJson) {
      for (const a of Array.isArray(q.ABTestingAssets) ? q.ABTestingAssets : []) if (typeof a === 'string') imageIds.add(a);
      for (const c of Array.isArray(q.choices) ? q.choices : []) if (c && typeof c.image === 'string') imageIds.add(c.image);
    }
    const images = await byIds('SurveyImageAssets', packId, [...imageIds]);
    reply.assets = assets.map((a) => ({ ...JSON.parse(a.get('contentJson') || '{}'), objectId: a.id, className: 'SurveyAssets' }));
    reply.ABTestingAsset = images.map((i) => ({ objectId: i.id, url: i.get('url'), className: 'SurveyImageAssets' }));
  }
  return expand(reply);
}

function sectionsOf(packId) {
  return new Parse.Query('SurveySection').equalTo('packId', packId).ascending('order').limit(1000).find(MASTER);
}

async function sectionOf(packId, sectionId, field) {
  const s = await new Parse.Query('SurveySection').equalTo('packId', packId).equalTo('objectId', sectionId).first(MASTER);
  if (!s) v.fail(`"${field}" is not a section of this pack`);
  return s;
}

/** Checks {questionId: answer array} against the questions a section shows. */
function checkSectionAnswers(section, answers, where) {
  const allowed = new Set(layoutIds(section.get('sectionLayout')).questions);
  for (const [qid, answer] of Object.entries(answers)) {
    if (!allowed.has(qid)) v.fail(`${where}: "${qid.slice(0, 40)}" is not a question of section ${section.id}`);
    if (!Array.isArray(answer)) v.fail(`${where}: the answer to "${qid}" must be an array`);
  }
}

/** One record per device, pack and section: a submission sent again replaces the last one. */
function saveAnswers(who, pack, sectionId, answers, extra) {
  return db.upsert(db.connection(), 'SurveyAnswer',
    { productKey: who.productKey, devId: who.devId, packId: pack.id, sectionId },
    { answersJson: JSON.stringify(answers), ...extra });
}

function complete(who, packId) {
  who.device.addUnique('completedPacks', packId);
  return who.device.save(null, MASTER);
}

define('getFullSurveySections', async (b, request) => {
  const who = await id.device(b, request);
  const pack = await packOf(who, v.objectId(b, 'packId', { required: true }));
  await tasks.sawTask(who.device, pack);
  // A respondent resuming an interrupted pack asks for the section they stopped in.
  const resumeId = v.objectId(b, 'sectionId');
  if (resumeId !== undefined) return sectionContent(await sectionOf(pack.id, resumeId, 'sectionId'));
  const first = await new Parse.Query('SurveySection').equalTo('packId', pack.id).ascending('order').first(MASTER);
  if (!first) return { questions: [], assets: [], ABTestingAsset: [] };
  return sectionContent(first);
});

define('surveySectionCompletion', async (b, request) => {
  const who = await id.device(b, request);
  const pack = await packOf(who, v.objectId(b, 'packId', { required: true }));
  const sectionId = v.objectId(b, 'sectionId', { required: true });
  const section = await sectionOf(pack.id, sectionId, 'sectionId');
  const answers = v.obj(b, 'answers', { required: true, maxKeys: 1000 });
  v.jsonValue(b, 'answers', { maxBytes: ANSWERS_MAX_BYTES });
  checkSectionAnswers(section, answers, '"answers"');
  const packType = v.str(b, 'packType', { max: 32 });
  v.str(b, 'device', { max: 32 });
  const campaignId = v.str(b, 'campaignId', { max: 64 });
  const duration = v.int(b, 'sectionAnswerDuration', { min: 0 });
  const nextId = v.str(b, 'nextSectionId', { max: 32, pattern: /^([A-Za-z0-9]{1,32})$/ });
  const next = nextId !== undefined && nextId !== FINISH ? await sectionOf(pack.id, nextId, 'nextSectionId') : null;

  const extra = { channel: 'full' };
  if (packType !== undefined) extra.packType = packType;
  if (campaignId !== undefined) extra.campaignId = campaignId;
  if (duration !== undefined) extra.duration = duration;
  if (nextId !== undefined) extra.nextSectionId = nextId;
  await Promise.all([saveAnswers(who, pack, sectionId, answers, extra), tasks.sawTask(who.device, pack)]);

  // The device decides the branching and names the next section; without one the pack ends.
  if (next) return sectionContent(next);
  await complete(who, pack.id);
  return { completed: pack.id };
});

define('getInAppSurveySections', async (b, request) => {
  const who = await id.device(b, request);
  const pack = await packOf(who, v.objectId(b, 'packId', { required: true }));
  const [sections] = await Promise.all([sectionsOf(pack.id), tasks.sawTask(who.device, pack)]);
  return { sections: await Promise.all(sections.map((s) => sectionContent(s, { withAssets: false }))) };
});

define('inAppSurveyCompletion', async (b, request) => {
  const who = await id.device(b, request);
  const pack = await packOf(who, v.objectId(b, 'packId', { required: true }));
  const answers = v.obj(b, 'answers', { maxKeys: 100 }) || {};
  v.jsonValue(b, 'answers', { maxBytes: ANSWERS_MAX_BYTES });
  const sections = new Map((await sectionsOf(pack.id)).map((s) => [s.id, s]));
  for (const [sectionId, perQuestion] of Object.entries(answers)) {
    const section = sections.get(sectionId);
    if (!section) v.fail(`"answers": "${sectionId.slice(0, 40)}" is not a section of this pack`);
    if (!v.isPlainObject(perQuestion)) v.fail(`"answers"."${sectionId}" must be an object`);
    checkSectionAnswers(section, perQuestion, `"answers"."${sectionId}"`);
  }
  for (const [sectionId, perQuestion] of Object.entries(answers)) {
    await saveAnswers(who, pack, sectionId, perQuestion, { channel: 'inapp', packType: pack.get('packType') });
  }
  await Promise.all([complete(who, pack.id), tasks.sawTask(who.device, pack)]);
  return { completed: pack.id };
});

async function questionOfProduct(productKey, questionId) {
  const q = await new Parse.Query('SurveyQuestions').equalTo('productKey', productKey).equalTo('objectId', questionId).first(MASTER);
  if (!q) v.fail('unknown question');
  return q;
}

function uploadJson(u) {
  const type = u.get('mediaType');
  return {
    objectId: u.id,
    mediaType: type,
    questionId: u.get('questionId'),
    sequence: u.get('sequence'),
    [type]: { url: media.signedUrl(u.get('media')), size: u.get('size') || [] },
  };
}

define('makeUserUploadImage', async (b, request) => {
  const who = await id.device(b, request);
  const userLabel = v.str(b, 'id', { required: true, max: 256 });
  const mediaType = v.str(b, 'mediaType', { max: 16 }) || 'image';
  if (mediaType !== 'image' && mediaType !== 'video') v.fail('"mediaType" must be "image" or "video"');
  const bytes = v.base64(b, 'base64', { required: true, maxBytes: mediaType === 'image' ? IMAGE_MAX_BYTES : VIDEO_MAX_BYTES });
  const kind = media.sniff(bytes);
  const okKinds = mediaType === 'image' ? ['jpg', 'png'] : ['mp4', 'mov'];
  if (!okKinds.includes(kind)) v.fail(mediaType === 'image' ? '"base64" must hold a JPEG or PNG image' : '"base64" must hold an MP4 or QuickTime movie');
  const questionId = v.objectId(b, 'questionId', { required: true });
  await questionOfProduct(who.productKey, questionId);
  const sequence = v.int(b, 'sequence', { required: true, min: 1, max: 1000 });
  const size = v.arr(b, 'size', { max: 2 });
  if (size !== undefined && (size.length !== 2 || !size.every((x) => typeof x === 'number' && Number.isFinite(x) && x >= 0))) {
    v.fail('"size" must be [width, height]');
  }
  let exif;
  if (v.has(b, 'EXIFData')) {
    v.jsonValue(b, 'EXIFData', { maxBytes: 16384 });
    exif = JSON.stringify(b.EXIFData);
  }
  const profileName = v.str(b, 'profileName', { max: 256 });

  // The record and its file are stored together or not at all.
  const fields = {
    productKey: who.productKey, devId: who.devId, userLabel, questionId, sequence, mediaType,
    media: media.newName(kind), bytes: bytes.length, size: size || [], exifJson: exif, profileName,
  };
  const objectId = await db.tx(async (t) => {
    const oid = await db.insert(t, 'Upload', fields);
    await media.storeAs(t, fields.media, bytes, who.productKey, who.devId);
    return oid;
  });
  const u = await new Parse.Query('Upload').get(objectId, MASTER);
  return uploadJson(u);
});

define('getUserImageUploads', async (b, request) => {
  const who = await id.device(b, request);
  v.str(b, 'id', { required: true, max: 256 });
  const ids = v.arr(b, 'objectIds', { required: true, max: 100 });
  if (!ids.every((x) => typeof x === 'string' && v.ID_RE.test(x))) v.fail('"objectIds" must hold object ids');
  if (ids.length === 0) return { response: [] };
  // Only this device's uploads come back; ids of others are left out as if unknown.
  const found = await new Parse.Query('Upload').equalTo('productKey', who.productKey).equalTo('devId', who.devId)
    .containedIn('objectId', ids).limit(100).find(MASTER);
  const byId = new Map(found.map((u) => [u.id, u]));
  return { response: ids.filter((x) => byId.has(x)).map((x) => uploadJson(byId.get(x))) };
});

define('deleteUserUploadImage', async (b, request) => {
  const who = await id.device(b, request);
  v.str(b, 'id', { required: true, max: 256 });
  const objectId = v.objectId(b, 'objectId', { required: true });
  const gone = await db.tx(async (t) => {
    const row = await t.oneOrNone('DELETE FROM "Upload" WHERE "productKey" = $1 AND "devId" = $2 AND "objectId" = $3 RETURNING "media"',
      [who.productKey, who.devId, objectId]);
    if (row) await media.remove(t, [row.media]);
    return !!row;
  });
  if (!gone) v.fail('unknown upload');
  return { deleted: objectId };
});

define('makeRecordingObject', async (b, request) => {
  const who = await id.device(b, request);
  const type = v.str(b, 'type', { required: true, max: 16 });
  if (type !== 'video' && type !== 'voice') v.fail('"type" must be "video" or "voice"');
  const bytes = v.base64(b, 'base64', { maxBytes: VIDEO_MAX_BYTES });
  let kind = null;
  if (bytes) {
    kind = media.sniff(bytes);
    const okKinds = type === 'video' ? ['mp4', 'mov'] : ['m4a', 'mp4', 'mov', 'wav', 'ogg'];
    if (!okKinds.includes(kind)) v.fail(`"base64" does not hold a ${type} recording`);
  }
  const duration = v.num(b, 'duration', { required: true, min: 0, max: 36000 });
  const userLabel = v.str(b, 'id', { required: true, max: 256 });
  const questionId = v.objectId(b, 'questionId', { required: true });
  await questionOfProduct(who.productKey, questionId);
  const transcription = v.str(b, 'transcription', { max: 20000, allowControl: true });
  const fields = { productKey: who.productKey, devId: who.devId, userLabel, questionId, type, duration, transcription };
  if (bytes) Object.assign(fields, { media: media.newName(kind), bytes: bytes.length });
  const objectId = await db.tx(async (t) => {
    const oid = await db.insert(t, 'Recording', fields);
    if (bytes) await media.storeAs(t, fields.media, bytes, who.productKey, who.devId);
    return oid;
  });
  return { objectId, duration };
});

const FILE_OWNERS = ['Upload', 'Recording', 'InterceptResult', 'Screenshot'];

define('getSignedUrlForParseFile', async (b, request) => {
  const who = await id.device(b, request);
  const text = v.str(b, 'parseFileUrl', { required: true, max: 2048 });
  const name = media.nameFromUrl(text);
  if (!name) v.fail('"parseFileUrl" is not a file of this server');
  for (const cls of FILE_OWNERS) {
    const owner = await new Parse.Query(cls).equalTo('productKey', who.productKey).equalTo('devId', who.devId)
      .equalTo('media', name).first(MASTER);
    if (owner) return media.signedUrl(name);
  }
  return v.fail('unknown file');
});

module.exports = { sectionContent, layoutIds };
