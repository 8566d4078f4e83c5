'use strict';
// Operator functions, callable only with the master key (backend.sh seed / report / media /
// screenshot on this machine, and the research console). They are refused for any device request.
/* global Parse */
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const v = require('../lib/validate');
const id = require('../lib/identity');
const views = require('../lib/views');
const media = require('../lib/media');
const tasks = require('../lib/tasks');
const db = require('../lib/db');
const forum = require('./forum');
const config = require('../../config');
const content = require('../seed/content');
const { define } = require('../lib/define');

const { MASTER } = id;

function masterOnly(request) {
  if (!request.master) v.fail('not allowed');
}

async function upsert(cls, where, values) {
  const q = new Parse.Query(cls);
  for (const [k, val] of Object.entries(where)) q.equalTo(k, val);
  let o = await q.first(MASTER);
  if (!o) o = new Parse.Object(cls);
  o.set({ ...where, ...values });
  return o;
}

function resolveRefs(value, ids) {
  if (typeof value === 'string' && value.startsWith('@')) {
    const found = ids.get(value.slice(1));
    if (!found) throw new Error(`seed content refers to unknown "${value}"`);
    return found;
  }
  if (Array.isArray(value)) return value.map((x) => resolveRefs(x, ids));
  if (value && typeof value === 'object') {
    const out = {};
    for (const [k, x] of Object.entries(value)) out[k] = resolveRefs(x, ids);
    return out;
  }
  return value;
}

async function dropStale(cls, packId, keep) {
  const all = await new Parse.Query(cls).equalTo('packId', packId).limit(1000).find(MASTER);
  const stale = all.filter((o) => !keep.has(o.get('seedKey')));
  if (stale.length) await Parse.Object.destroyAll(stale, MASTER);
}

/** Seeded settings are plain fields that the research console shows and changes; null leaves one unset. */
function setSettings(o, settings) {
  for (const [k, val] of Object.entries(settings)) {
    if (val === null || val === undefined) o.unset(k);
    else o.set(k, val);
  }
}

/** Creates or updates one pack with stable object ids (matched by seed key). */
async function seedPack(productKey, def, active) {
  const base = `${productKey}:${def.key}`;
  const pack = await upsert('SurveyPack', { productKey, seedKey: base }, {
    packType: def.packType, title: def.title, order: def.order, role: def.role || 'task', active,
    isRequired: !!def.isRequired, promtView: def.target ? { iOS: def.target } : {}, audience: def.audience || {},
  });
  pack.unset('expiration');
  setSettings(pack, { ...content.TASK_SETTINGS, ...def.settings });
  await pack.save(null, MASTER);
  const packId = pack.id;
  const ids = new Map();
  const groups = [
    ['SurveyImageAssets', def.images || []],
    ['SurveyAssets', def.assets || []],
    ['SurveyQuestions', def.questions || []],
    ['SurveySection', def.sections || []],
  ];
  // First pass gives every object its id; the second writes the content with references resolved.
  const objects = [];
  for (const [cls, list] of groups) {
    for (const item of list) {
      const o = await upsert(cls, { packId, seedKey: `${base}:${item.key}` }, { productKey });
      objects.push([cls, item, o]);
    }
  }
  await Parse.Object.saveAll(objects.map((x) => x[2]), MASTER);
  for (const [, item, o] of objects) ids.set(item.key, o.id);
  objects.forEach(([cls, item, o], index) => {
    if (cls === 'SurveyImageAssets') o.set('url', item.url);
    else if (cls === 'SurveySection') {
      const s = resolveRefs(item, ids);
      o.set({ order: index, title: s.title || '', desc: s.desc || '', sectionLayout: s.sectionLayout || [] });
      for (const k of ['nextSectionId', 'attachedImageURL', 'attachedImageSize', 'attachedVideoURL']) {
        if (s[k] !== undefined) o.set(k, s[k]); else o.unset(k);
      }
    } else o.set('contentJson', JSON.stringify(resolveRefs(item.content, ids)));
  });
  await Parse.Object.saveAll(objects.map((x) => x[2]), MASTER);
  for (const [cls, list] of groups) await dropStale(cls, packId, new Set(list.map((i) => `${base}:${i.key}`)));
  return { packId, key: def.key };
}

function parseTasks(spec) {
  const chosen = new Set();
  for (const word of String(spec).split(',').map((s) => s.trim()).filter(Boolean)) {
    if (content.TASK_GROUPS[word]) content.TASK_GROUPS[word].forEach((t) => chosen.add(t));
    else if (content.TASK_NAMES[word]) chosen.add(word);
    else v.fail(`unknown task "${word}"; use ${[...Object.keys(content.TASK_GROUPS), ...Object.keys(content.TASK_NAMES)].join(', ')}`);
  }
  return chosen;
}

async function seedProduct({ productKey, clientKey, name, review, taskSpec, killed = false }) {
  const chosen = parseTasks(taskSpec);
  const activePacks = new Set([...chosen].map((t) => content.TASK_NAMES[t].pack).filter(Boolean));
  const activeIntercepts = new Set([...chosen].map((t) => content.TASK_NAMES[t].intercept).filter(Boolean));
  const product = await upsert('Product', { productKey }, {
    clientKey, name, killed, offerSurveys: activePacks.size > 0, offerIntercepts: activeIntercepts.size > 0,
  });
  if (product.get('viewVer') === undefined) product.set('viewVer', 0);
  if (product.get('screenVer') === undefined) product.set('screenVer', 0);
  setSettings(product, { ...content.PRODUCT_SETTINGS, ...content.PRODUCT_SETTINGS_BY_KEY[productKey] });
  await product.save(null, MASTER);
  const packIds = {};
  for (const def of content.packs) {
    const r = await seedPack(productKey, def, activePacks.has(def.key));
    packIds[def.key] = r.packId;
  }
  for (const def of content.intercepts) {
    const o = await upsert('Intercept', { productKey, seedKey: `${productKey}:${def.key}` }, {
      title: def.title, desc: def.desc, type: def.type, options: def.options, order: def.order,
      active: activeIntercepts.has(def.key), audience: def.audience || {},
    });
    setSettings(o, { ...content.TASK_SETTINGS, ...def.settings });
    await o.save(null, MASTER);
  }
  product.set('storeReviewType', review);
  if (review === 'advanced') product.set('storeReviewSurveyId', packIds.review);
  else product.unset('storeReviewSurveyId');
  await product.save(null, MASTER);
  return { productKey, review, tasks: [...chosen], packs: packIds };
}

async function seedClient(clientKey, name, killed) {
  const c = await upsert('Client', { clientKey }, { name, killed });
  await c.save(null, MASTER);
}

/** The forum administrator used by the demo and the tests; its password lives in the state folder. */
async function seedForumAdmin(campaignId) {
  const file = path.join(config.stateDir, 'forum-admin.password');
  let password = config.readSecret('forum-admin.password');
  if (!password) {
    password = crypto.randomBytes(18).toString('base64url');
    fs.writeFileSync(file, `${password}\n`, { mode: 0o600 });
  }
  let user = await new Parse.Query(Parse.User).equalTo('username', 'forum-admin').first(MASTER);
  if (!user) user = new Parse.User();
  user.set({ username: 'forum-admin', password, forumAdminCampaigns: [campaignId] });
  await user.save(null, MASTER);
  return user.id;
}

const REVIEWS = ['native', 'default', 'advanced'];

define('adminSeed', async (b, request) => {
  masterOnly(request);
  const review = v.str(b, 'review', { max: 16 }) || 'default';
  if (!REVIEWS.includes(review)) v.fail(`"review" must be one of ${REVIEWS.join(', ')}`);
  const taskSpec = v.str(b, 'tasks', { max: 200 }) || 'surveys';
  // The tests seed their fixtures without resetting what the demo product was seeded to offer.
  const fixturesOnly = v.bool(b, 'fixturesOnly') === true;
  const demoClient = 'vld-demo-client';
  await seedClient(demoClient, 'Demo client', false);
  await seedClient('vld-killed-client', 'Disabled client', true);
  const out = [];
  const demoExists = await new Parse.Query('Product').equalTo('productKey', 'vld-demo-product').first(MASTER);
  if (!fixturesOnly || !demoExists) {
    out.push(await seedProduct({ productKey: 'vld-demo-product', clientKey: demoClient, name: 'Demo product', review, taskSpec }));
  }
  // Fixtures the contract tests and the SDK's end-to-end tests rely on.
  out.push(await seedProduct({ productKey: 'vld-test-product', clientKey: demoClient, name: 'Contract test product', review: 'advanced', taskSpec: 'all' }));
  // The benchmarks' devices stay out of the contract tests' figures (screens, moves, counts).
  out.push(await seedProduct({ productKey: 'vld-bench-product', clientKey: demoClient, name: 'Benchmark product', review: 'advanced', taskSpec: 'all' }));
  for (const r of REVIEWS) {
    out.push(await seedProduct({ productKey: `vld-review-${r}`, clientKey: demoClient, name: `Review ${r}`, review: r, taskSpec: 'none' }));
  }
  out.push(await seedProduct({ productKey: 'vld-killed-product', clientKey: demoClient, name: 'Disabled product', review: 'default', taskSpec: 'none', killed: true }));
  out.push(await seedProduct({ productKey: 'vld-killed-client-product', clientKey: 'vld-killed-client', name: 'Product of a disabled client', review: 'default', taskSpec: 'none' }));
  const forumAdmin = await seedForumAdmin('vld-demo-campaign');
  await forum.seedForum('vld-demo-campaign', ['vld-demo-product', 'vld-test-product']);
  id.forgetCaches();
  views.forget();
  tasks.forget();
  return { products: out, forumAdmin: { username: 'forum-admin', userId: forumAdmin, campaignId: 'vld-demo-campaign' } };
});

// ---- report ----

// Records in `order`; records equal in it (times the SDK gives in whole seconds) keep the order
// they were stored in.
async function all(cls, productKey, order = 'createdAt') {
  const query = new Parse.Query(cls).equalTo('productKey', productKey).ascending(order);
  if (order !== 'createdAt') query.addAscending('createdAt');
  return query.limit(100000).find(MASTER);
}

const q = (s) => (s === undefined || s === null || s === '' ? '-' : JSON.stringify(String(s)));
const iso = (d) => (d ? new Date(d).toISOString() : '-');
const tsIso = (s) => new Date(s * 1000).toISOString();

define('adminReport', async (b, request) => {
  masterOnly(request);
  const productKey = v.str(b, 'productKey', { required: true, max: 128 });
  const product = await id.loadProduct(productKey, { fresh: true });
  if (!product) v.fail('unknown product key');
  const dict = await views.loadDict(product);
  const viewName = (viewId) => dict.byId.get(viewId);
  const lines = [];
  const section = (title, n) => lines.push(`# ${title} ${n}`);
  lines.push(`report product=${productKey} client=${product.get('clientKey')} killed=${!!product.get('killed')} storeReviewType=${product.get('storeReviewType') || '-'}`);

  const devices = await all('Device', productKey);
  section('devices', devices.length);
  for (const d of devices) {
    lines.push(`device devId=${d.get('devId')} uuid=${q(d.get('uuid'))} userId=${q(d.get('userId'))} model=${q(d.get('deviceModel'))} locale=${q(d.get('locale'))} timeZone=${q(d.get('timeZone'))} bundleId=${q(d.get('bundleId'))} sessionStarts=${d.get('sessionStarts') || 0} dirtyLogReports=${d.get('dirtyLogReports') || 0}`);
  }

  const sessionList = await all('Session', productKey, 'startedAt');
  const segments = await all('SessionSegment', productKey, 'startTs');
  section('sessions', sessionList.length);
  for (const s of sessionList) {
    const segs = segments.filter((g) => g.get('sessionId') === s.id)
      .sort((a, c) => a.get('startTs') - c.get('startTs') || a.createdAt - c.createdAt);
    lines.push(`session id=${s.id} devId=${s.get('devId')} start=${iso(s.get('startedAt'))} end=${iso(s.get('endedAt'))} segments=${segs.length}`);
    let seq = 0;
    for (const g of segs) {
      const dropped = g.get('dropped') ? ` dropped=${g.get('dropped')}` : '';
      lines.push(`segment session=${s.id} sId=${g.get('sId')} new=${g.get('isNew')} entries=${(g.get('log') || []).length}${dropped}`);
      for (const e of g.get('log') || []) {
        seq += 1;
        if (e.k === 'background') lines.push(`background session=${s.id} seq=${seq} ts=${tsIso(e.ts)}`);
        else lines.push(`visit session=${s.id} seq=${seq} ts=${tsIso(e.ts)} viewId=${e.viewId === undefined ? '-' : e.viewId} view=${q(e.name || viewName(e.viewId) || `#${e.viewId}`)}`);
      }
    }
  }

  const shots = await all('Screenshot', productKey, 'viewId');
  section('screenshots', shots.length);
  for (const s of shots) lines.push(`screenshot viewId=${s.get('viewId')} view=${q(s.get('viewName'))} devId=${s.get('devId') || '-'} bytes=${s.get('bytes')} file=${s.get('media') || '-'}`);

  const events = await all('Event', productKey, 'ts');
  section('events', events.length);
  for (const e of events) {
    lines.push(`event devId=${e.get('devId')} ts=${iso(e.get('ts'))} type=${q(e.get('type'))} name=${q(e.get('name'))} text=${q(e.get('text'))}`);
  }

  const attrLines = [];
  for (const d of devices) {
    for (const [k, val] of Object.entries(v.storedObject(d, 'attributesJson', 'attributes')).sort(([a], [c]) => a.localeCompare(c))) {
      attrLines.push(`attribute devId=${d.get('devId')} name=${q(k)} value=${JSON.stringify(val)}`);
    }
  }
  section('attributes', attrLines.length);
  lines.push(...attrLines);

  const shown = await all('InterceptEvent', productKey);
  section('intercepts-shown', shown.length);
  for (const s of shown) lines.push(`intercept-shown devId=${s.get('devId')} interceptId=${s.get('interceptId')}`);

  const results = await all('InterceptResult', productKey);
  section('intercept-results', results.length);
  for (const r of results) {
    lines.push(`intercept-result devId=${r.get('devId')} interceptId=${r.get('interceptId')} type=${q(r.get('type'))} email=${q(r.get('email'))} phone=${q(r.get('phone'))} recordingBytes=${r.get('bytes') || 0} file=${r.get('media') || '-'}`);
  }
  const responses = await all('InterceptResponse', productKey);
  section('intercept-responses', responses.length);
  for (const r of responses) lines.push(`intercept-response devId=${r.get('devId')} details=${r.get('detailsJson')}`);

  const answers = await all('SurveyAnswer', productKey);
  const answerLines = [];
  for (const a of answers) {
    for (const [qid, val] of Object.entries(JSON.parse(a.get('answersJson') || '{}'))) {
      answerLines.push(`answer devId=${a.get('devId')} pack=${a.get('packId')} section=${a.get('sectionId')} channel=${a.get('channel')} question=${qid} value=${JSON.stringify(val)}`);
    }
  }
  section('answers', answerLines.length);
  lines.push(...answerLines);

  const reviews = await all('Review', productKey);
  section('reviews', reviews.length);
  for (const r of reviews) lines.push(`review devId=${r.get('devId')} rating=${r.get('rating')} feedback=${q(r.get('feedback'))} answers=${r.get('answersJson') || '-'}`);

  const uploads = await all('Upload', productKey);
  const recordings = await all('Recording', productKey);
  section('uploads', uploads.length + recordings.length);
  for (const u of uploads) lines.push(`upload id=${u.id} devId=${u.get('devId')} question=${u.get('questionId')} mediaType=${u.get('mediaType')} sequence=${u.get('sequence')} bytes=${u.get('bytes')} file=${u.get('media') || '-'}`);
  for (const r of recordings) lines.push(`recording id=${r.id} devId=${r.get('devId')} question=${r.get('questionId')} type=${r.get('type')} duration=${r.get('duration')} bytes=${r.get('bytes') || 0} transcription=${q(r.get('transcription'))}`);

  const forumLines = await forum.forumReport(productKey, q);
  section('forum', forumLines.length);
  lines.push(...forumLines);

  const errors = await all('ErrorLog', productKey);
  section('errors', errors.length);
  for (const e of errors) lines.push(`error devId=${e.get('devId')} ts=${iso(e.get('ts'))} text=${q(e.get('error'))}`);

  return lines.join('\n') + '\n';
});

// A stored media file, for operators and tests: {base64} of its bytes.
define('adminMedia', async (b, request) => {
  masterOnly(request);
  const name = v.str(b, 'name', { required: true, max: 64 });
  const row = await db.connection().oneOrNone('SELECT bytes FROM vld_media WHERE name = $1', [name]);
  if (!row) v.fail('unknown media file');
  return { base64: row.bytes.toString('base64') };
});

// A view keeps the first screenshot any device sends, and anyone holding the public keys can be
// that device. An operator takes a wrong picture away ("reject": the next device's screenshot is
// kept) or puts a picture of their own in its place ("replace", {base64} of a JPEG or PNG).
// Either raises screenVer, so devices fetch the screen list again.
define('adminScreenshot', async (b, request) => {
  masterOnly(request);
  const productKey = v.str(b, 'productKey', { required: true, max: 128 });
  const action = v.str(b, 'action', { required: true, max: 16 });
  if (action !== 'reject' && action !== 'replace') v.fail('"action" must be "reject" or "replace"');
  const viewId = v.int(b, 'viewId', { required: true, min: 1 });
  let bytes;
  let kind;
  if (action === 'replace') {
    bytes = v.base64(b, 'base64', { required: true, maxBytes: views.SCREENSHOT_MAX_BYTES });
    kind = media.sniff(bytes);
    if (kind !== 'jpg' && kind !== 'png') v.fail('"base64" must hold a JPEG or PNG image');
  }
  const product = await id.loadProduct(productKey, { fresh: true });
  if (!product) v.fail('unknown product key');
  const viewName = (await views.loadDict(product)).byId.get(viewId);
  if (viewName === undefined) v.fail(`the product has no view ${viewId}`);
  if (action === 'reject') {
    if (!await views.dropScreenshot(product, viewId)) v.fail(`view ${viewId} has no screenshot`);
  } else {
    await views.replaceScreenshot(product, viewId, viewName, bytes, kind);
  }
  const fresh = await id.loadProduct(productKey, { fresh: true });
  return { viewId, viewName, action, screenVer: fresh.get('screenVer') || 0, screenArr: (await views.loadShots(fresh)).screenArr };
});
