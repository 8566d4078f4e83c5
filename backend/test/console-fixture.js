'use strict';
// Research data for the console's tests, made through the cloud functions as devices make it:
// a few participants of one product with sessions over numbered screens, screenshots, events,
// attributes, the seeded survey packs answered along different branches (and left or dismissed),
// uploads and recorded answers, intercept results and forum posts.
const crypto = require('node:crypto');
const http = require('node:http');
const zlib = require('node:zlib');
const { call, newDevice, nowS, sql, ROOT, MP4 } = require('./helpers');

const CAMPAIGN = 'vld-demo-campaign';
const SCREENS = ['HomeScreen', 'CatalogueScreen', 'ProductScreen', 'CartScreen', 'CheckoutScreen'];

// ---- pictures: small real PNGs, so that pages show them ----

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

/** A phone-shaped screen picture: a coloured bar at the top and a few grey blocks, varied by `seed`. */
function png(seed, width = 180, height = 360) {
  const hue = [[52, 104, 192], [36, 150, 110], [200, 90, 50], [130, 70, 170], [40, 140, 170], [190, 60, 110]][seed % 6];
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) {
      let px = [248, 249, 251];
      if (y < 40) px = hue;
      else {
        const block = Math.floor((y - 56) / 64);
        const inBlock = y >= 56 && (y - 56) % 64 < 48 && x >= 12 && x < width - 12;
        if (inBlock && block < 4) px = (block + seed) % 3 === 0 ? hue.map((c) => Math.round(c + (255 - c) * 0.7)) : [222, 226, 232];
      }
      row.set(px, 1 + x * 3);
    }
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

const M4A = Buffer.concat([Buffer.from([0, 0, 0, 24]), Buffer.from('ftypM4A '), Buffer.alloc(12), Buffer.alloc(64, 7)]);

// ---- who answers what ----

// One entry per participant: where it lives, and how far it goes in each pack.
const PEOPLE = [
  { locale: 'en_GB', model: 'iPhone14,2', version: '2.4.0', full: 'complete', frequency: 'Daily', recommend: 10, agree: 'Agree', stars: 5, mood: 5, features: ['Wish list', 'Price alerts'], words: ['fast', 'friendly', 'cheap'], improve: 'Faster delivery to the islands', sum: [50, 30, 20], born: [1990, 5], place: { city: 'Leeds', country: 'United Kingdom' }, catalogue: ['Agree', 8], quick: 'Yes', forum: 'Ann' },
  { locale: 'de_DE', model: 'Pixel 7', version: '2.4.0', full: 'complete', frequency: 'Weekly', recommend: 9, agree: 'Strongly agree', stars: 4, mood: 4, features: ['Gift cards', 'Click and collect'], words: ['schnell', 'gut', ''], improve: '=HYPERLINK("http://x")', sum: [20, 40, 40], born: [1985, 1], place: { city: 'Berlin', state: 'Berlin', country: 'Germany' }, catalogue: ['Neutral', 3], quick: 'No', forum: 'Bea' },
  { locale: 'en_GB', model: 'iPhone15,3', version: '2.3.1', full: 'complete', frequency: 'Monthly', recommend: 6, agree: 'Disagree', stars: 2, mood: 2, features: [], words: [], improve: 'Prices, "sales" and\nreturns', sum: [100, 0, 0], born: [2001, 11], place: { city: 'Leeds', country: 'United Kingdom' }, catalogue: null, quick: 'Partly', forum: 'Cy' },
  { locale: 'fr_FR', model: 'SM-S911B', version: '2.3.1', full: 'complete', frequency: 'Daily', recommend: 7, agree: 'Neutral', stars: 3, mood: 3, features: ['None of these'], words: ['cher'], improve: 'Rien', sum: [30, 30, 40], born: [1972, 8], place: { city: 'Lyon', country: 'France' }, catalogue: ['Agree', 9], quick: null },
  { locale: 'en_GB', model: 'iPhone14,2', version: '2.4.0', full: 'partial-s2', frequency: 'Weekly', recommend: 3, agree: 'Strongly disagree', stars: 1, mood: 1, features: ['Wish list'], born: [1999, 3], place: { city: 'York', country: 'United Kingdom' }, catalogue: 'dismiss', quick: 'Yes' },
  { locale: 'de_DE', model: 'Pixel 8', version: '2.3.1', full: 'partial-s1', frequency: 'Rarely', born: [1960, 12], place: { city: 'Hamburg', country: 'Germany' }, catalogue: ['Disagree', 2], quick: null },
  { locale: 'en_US', model: 'iPhone13,1', version: '2.4.0', full: 'dismissed', catalogue: null, quick: null },
];

const born = ([year, month]) => new Date(year, month - 1, 1).getTime() / 1000;
const byText = (section, text) => section.questions.find((q) => q.text === text);

/** The full pack along the person's branch; answers per section as the SDK sends them. */
async function answerFullPack(dev, pack, p, pictures) {
  const ask = (fn, body) => call(fn, { ...dev.base, ...body });
  const s1 = await ask('getFullSurveySections', { packId: pack.objectId });
  if (p.full === 'dismissed') {
    await ask('surveySectionCompletion', { packId: pack.objectId, sectionId: s1.section.objectId, answers: {}, nextSectionId: s1.section.nextSectionId });
    return;
  }
  const frequency = byText(s1, 'How often do you shop with us?');
  const next1 = frequency.sectionSequence[p.frequency];
  const a1 = {
    [frequency.objectId]: [p.frequency],
    [byText(s1, 'When were you born?').objectId]: [born(p.born)],
    [byText(s1, 'Where do you usually shop from?').objectId]: [p.place],
    [byText(s1, 'Which device do you shop on most?').objectId]: [p.model.startsWith('iPhone') ? 'Phone' : 'Tablet'],
  };
  const s2orS3 = await ask('surveySectionCompletion', {
    packId: pack.objectId, packType: 'survey', sectionId: s1.section.objectId, answers: a1, sectionAnswerDuration: 20 + (p.recommend || 5), nextSectionId: next1,
  });
  if (p.full === 'partial-s1') return;
  let s3 = s2orS3;
  if (s2orS3.section.title === 'Your opinion') {
    const s2 = s2orS3;
    // The pictures in the question's order (the reply lists its picture records in no set order).
    const assets = byText(s2, 'Which button colour do you prefer?').ABTestingAssets;
    const features = byText(s2, 'Which features have you used?');
    const a2 = {
      [byText(s2, 'How likely are you to recommend us to a friend?').objectId]: [p.recommend],
      [byText(s2, 'Finding products is easy.').objectId]: [p.agree],
      [byText(s2, 'How do you feel about checkout?').objectId]: [p.mood],
      [byText(s2, 'Rate our delivery.').objectId]: [p.stars],
      [byText(s2, 'Prices').objectId]: [p.stars >= 4 ? 'Good' : p.stars >= 3 ? 'Fair' : 'Poor'],
      [byText(s2, 'Range of products').objectId]: [p.mood >= 3 ? 'Good' : 'Fair'],
      [byText(s2, 'Rank what matters most to you.').objectId]: p.recommend >= 9 ? ['Quality', 'Price', 'Speed'] : ['Price', 'Service'],
      [byText(s2, 'Which button colour do you prefer?').objectId]: [assets[p.recommend % assets.length]],
    };
    if (p.features.length) a2[features.objectId] = p.features;
    s3 = await ask('surveySectionCompletion', {
      packId: pack.objectId, packType: 'survey', sectionId: s2.section.objectId, answers: a2, sectionAnswerDuration: 45, nextSectionId: s2.section.nextSectionId,
    });
    if (p.full === 'partial-s2') return;
  }
  const photo = byText(s3, 'Show us where you use our products.');
  const upload = await ask('makeUserUploadImage', { id: 'respondent', base64: pictures[2].toString('base64'), questionId: photo.objectId, sequence: 1, size: [180, 360] });
  const logos = s3.questions.find((q) => q.text === 'Rank these designs.');
  const a3 = {
    [byText(s3, 'What should we improve first?').objectId]: [p.improve],
    [byText(s3, 'Your e-mail address, if we may follow up.').objectId]: [`${p.locale.slice(0, 2)}@example.org`],
    [byText(s3, 'Split a budget of 100 between these.').objectId]: ['Clothes', 'Books', 'Games'].map((prefix, i) => ({ prefix, value: p.sum[i] })),
    [logos.objectId]: [...logos.choices].reverse(),
    [photo.objectId]: [upload.objectId],
  };
  if (p.words.length) a3[byText(s3, 'Describe us in three words.').objectId] = p.words;
  const s4 = await ask('surveySectionCompletion', {
    packId: pack.objectId, packType: 'survey', sectionId: s3.section.objectId, answers: a3, sectionAnswerDuration: 60, nextSectionId: s3.section.nextSectionId,
  });
  const voiceQ = byText(s4, 'Tell us about your last order.');
  const rec = await ask('makeRecordingObject', {
    id: 'respondent', type: 'voice', base64: M4A.toString('base64'), duration: 12, questionId: voiceQ.objectId,
    transcription: `My last order came ${p.recommend >= 9 ? 'early' : 'late'}`,
  });
  await ask('surveySectionCompletion', {
    packId: pack.objectId, packType: 'survey', sectionId: s4.section.objectId, sectionAnswerDuration: 30,
    answers: { [voiceQ.objectId]: [`(Transcription) My last order came ${p.recommend >= 9 ? 'early' : 'late'} (12 sec)`, rec.objectId, 12] },
  });
}

async function answerInApp(dev, pack, answersFor) {
  const { sections } = await call('getInAppSurveySections', { ...dev.base, packId: pack.objectId });
  const byTitle = new Map(sections.map((s) => [s.section.title, s]));
  await call('inAppSurveyCompletion', { ...dev.base, packId: pack.objectId, ...(answersFor ? { answers: answersFor(byTitle) } : {}) });
}

/**
 * Makes the participants on `productKey` and answers what was made: {devices: [{devId, person}],
 * packs: {full, catalogue, quick}, screens}.
 */
async function build(productKey) {
  const pictures = SCREENS.map((_, i) => png(i));
  const devices = [];
  let clock = nowS() - 3 * 86400;
  for (const [i, p] of PEOPLE.entries()) {
    const dev = await newDevice(productKey, { locale: p.locale, deviceModel: p.model, timeZoneStr: 'Europe/London' });
    const ask = (fn, body = {}) => call(fn, { ...dev.base, ...body });
    await ask('logUserAttributes', { attributes: { appVersion: p.version, plan: i % 2 ? 'free' : 'plus' } });
    // Two sessions over the shop's screens; the first device gives every screen its picture.
    for (let s = 0; s < 2; s++) {
      const path = s === 0 ? [0, 1, 2, 3, 4] : [0, 1, 2, 1, 2, 3];
      const log = [];
      for (const [n, screen] of path.entries()) {
        log.push([SCREENS[screen], clock, 'X']);
        clock += 5 + ((i + n * 3 + s) % 7) * 4;
        if (s === 1 && n === 2) { log.push([0, clock]); clock += 20; }
      }
      await ask('logSession', { log, sId: `con-${dev.devId.slice(0, 8)}-${s}`, new: true, sessionCount: s + 1 });
      clock += 3600;
    }
    if (i === 0) for (const [n, name] of SCREENS.entries()) await ask('logScreenShot', { viewName: name, base64: pictures[n].toString('base64') });
    await ask('logEvent', { type: 'event', name: 'add_to_cart', values: { sku: `SKU-${i}` }, ts: clock });
    if (i % 2 === 0) await ask('logEvent', { type: 'url', text: 'https://shop.example.org/sale', ts: clock + 1 });
    devices.push({ ...dev, person: p });
  }

  const tasks = await call('getMyTasks', devices[0].base);
  const pack = (type, target) => tasks.availableSurveys.find((x) => x.packType === type && (x.promtView.iOS || null) === target);
  const packs = { full: pack('survey', null), catalogue: pack('inapp', 'CatalogueScreen'), quick: pack('inapp', null) };
  const contact = tasks.availableIntercepts.find((x) => x.type === 'contact');
  const recording = tasks.availableIntercepts.find((x) => x.type === 'recording');

  for (const [i, dev] of devices.entries()) {
    const p = dev.person;
    await answerFullPack(dev, packs.full, p, pictures);
    if (p.catalogue === 'dismiss') await answerInApp(dev, packs.catalogue, null);
    else if (p.catalogue) {
      await answerInApp(dev, packs.catalogue, (s) => {
        const main = s.get('Catalogue');
        const out = { [main.section.objectId]: { [main.questions[0].objectId]: [p.catalogue[0]], [main.questions[1].objectId]: [p.catalogue[1]] } };
        if (p.catalogue[1] <= 3) {
          const low = s.get('Help us');
          out[low.section.objectId] = { [low.questions[0].objectId]: [p.catalogue[1] === 2 ? 'Bigger pictures' : 'Lower prices'] };
        }
        return out;
      });
    }
    if (p.quick) {
      await answerInApp(dev, packs.quick, (s) => {
        const first = s.get('Quick question');
        const out = { [first.section.objectId]: { [first.questions.find((q) => q.questionType === 'multipleChoice').objectId]: [p.quick] } };
        const then = s.get(p.quick === 'Yes' ? 'Your visit' : 'Tell us');
        out[then.section.objectId] = { [then.questions.find((q) => q.questionType === 'star').objectId]: [p.quick === 'Yes' ? 5 : 2] };
        return out;
      });
    }
    if (i < 4) await call('setInterceptShown', { ...dev.base, interceptId: contact.objectId });
    if (i < 2) {
      await call('setInterceptResult', {
        ...dev.base, interceptId: contact.objectId, type: 'contact', contactInfo: { email: `panel${i}@example.org`, phone: `+44 113 496 000${i}` },
      });
    }
    if (i === 2) {
      await call('setInterceptShown', { ...dev.base, interceptId: recording.objectId });
      await call('setInterceptResult', { ...dev.base, interceptId: recording.objectId, type: 'recording', base64: MP4.toString('base64'), contactInfo: { email: 'cy@example.org' } });
    }
  }

  // The forum: two participants in the public section, one in the private diary.
  const forumOf = (dev) => (fn, body = {}) => call(fn, { ...dev.base, campaignId: CAMPAIGN, ...body });
  const ann = forumOf(devices[0]);
  const bea = forumOf(devices[1]);
  const cy = forumOf(devices[2]);
  for (const [f, dev] of [[ann, devices[0]], [bea, devices[1]], [cy, devices[2]]]) {
    await f('saveForumProfile', { forumNickName: dev.person.forum, forumEmoji: 'icons8-cat-face-50.png' });
  }
  const sections = await ann('getForumSections');
  const ideas = sections.find((s) => !s.isPrivate);
  const diary = sections.find((s) => s.isPrivate);
  const post = await ann('saveForumPost', { sectionId: ideas.objectId, postTitle: 'Gift wrapping at checkout', postText: 'Could you offer gift wrapping for orders?', images: [pictures[1].toString('base64')] });
  const reply = await bea('saveForumComment', { postId: post.objectId, commentText: 'Yes please, with a card too.' });
  const rude = await cy('saveForumComment', { postId: post.objectId, commentText: 'This forum is a waste of time.' });
  const spam = await cy('saveForumPost', { sectionId: ideas.objectId, postTitle: 'Cheap watches here', postText: 'Visit my shop for cheap watches.' });
  const diaryPost = await cy('saveForumPost', { sectionId: diary.objectId, postTitle: 'Tuesday', postText: 'Bought shoes, the size guide helped.' });

  return {
    devices: devices.map((d) => ({ devId: d.devId, person: d.person, base: d.base })),
    packs,
    intercepts: { contact, recording },
    forum: { ideas, diary, post, reply, rude, spam, diaryPost },
    screens: SCREENS,
  };
}

// ---- pack files ----

/**
 * A seeded pack as a pack file whose names are "id-<key>", which no text of the content equals, so
 * that a test can tell a reference from a text.
 */
const packFileOf = (def) => require('../console/packfile').fromSeed(def, (key) => `id-${key}`);

// ---- a console client ----

/** A loopback address of its own, so that the sign-in limit per address counts this client alone. */
function freshAddress() {
  const b = crypto.randomBytes(3);
  return `127.${1 + (b[0] % 254)}.${b[1]}.${1 + (b[2] % 254)}`;
}

/**
 * A browser-like caller of the console API from its own address: it keeps the session cookie and
 * sends the CSRF token with every change, unless a request says otherwise (`headers` replace
 * the client's own; a header set to null is left out).
 */
function consoleClient(from = freshAddress()) {
  const c = { cookie: null, csrf: null, from };
  c.request = (method, path, { body, headers = {}, rawBody } = {}) => new Promise((resolve, reject) => {
    const own = { Accept: 'application/json' };
    if (c.cookie) own.Cookie = `vld_console=${c.cookie}`;
    if (method !== 'GET') {
      own['Content-Type'] = 'application/json';
      if (c.csrf) own['X-Console-CSRF'] = c.csrf;
    }
    const all = { ...own, ...headers };
    for (const k of Object.keys(all)) if (all[k] === null) delete all[k];
    const payload = rawBody !== undefined ? rawBody : body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(`${ROOT}/console/api/${path}`, { method, headers: all, localAddress: from, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json = null;
        try { json = JSON.parse(text); } catch (e) { /* not JSON */ }
        resolve({ status: res.statusCode, headers: res.headers, json, text });
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
  c.get = (path, opts) => c.request('GET', path, opts);
  c.post = (path, body, opts = {}) => c.request('POST', path, { ...opts, body });
  /** Signs in; answers the sign-in reply. The cookie and CSRF token are kept on success. */
  c.signIn = async (username, password) => {
    const r = await c.post('login', { username, password });
    const set = [].concat(r.headers['set-cookie'] || []).find((x) => x.startsWith('vld_console='));
    if (r.status === 200 && set) {
      c.cookie = /^vld_console=([^;]*)/.exec(set)[1];
      c.setCookie = set;
      c.csrf = (await c.get('me')).json.csrf;
    }
    return r;
  };
  return c;
}

function operatorPassword() {
  return require('node:fs').readFileSync(require('node:path').join(require('../config').stateDir, 'console-operator.password'), 'utf8').trim();
}

/** An operator's client, and a researcher's made by that operator. */
async function team() {
  const operator = consoleClient();
  const r = await operator.signIn('console-operator', operatorPassword());
  if (r.status !== 200) throw new Error(`the operator cannot sign in: ${r.status} ${r.text}`);
  const name = `researcher-${crypto.randomBytes(4).toString('hex')}`;
  const made = await operator.post('team', { username: name, role: 'researcher' });
  if (made.status !== 200) throw new Error(`cannot add a researcher: ${made.status} ${made.text}`);
  const researcher = consoleClient();
  await researcher.signIn(name, made.json.password);
  return { operator, researcher, researcherName: name, researcherPassword: made.json.password };
}

/** What a change anywhere the console reaches would alter: digests of those tables. */
async function snapshot() {
  const digest = (query) => sql().one(`SELECT COALESCE(md5(string_agg(x, '|' ORDER BY x)), '') AS v FROM (${query}) t(x)`).then((r) => r.v);
  const count = (table) => sql().one(`SELECT count(*)::int AS n FROM ${table}`).then((r) => r.n);
  return {
    devices: await digest(`SELECT "productKey" || ':' || "devId" FROM "Device"`),
    answers: await digest('SELECT "objectId" || "answersJson" FROM "SurveyAnswer"'),
    sessions: await count('"Session"'),
    uploads: await count('"Upload"'),
    media: await count('vld_media'),
    tasks: await digest(`SELECT "objectId" || ':' || COALESCE(active::text, '-') || ':' || COALESCE("samplePercent"::text, '-') || ':' || COALESCE("responseCap"::text, '-') FROM "SurveyPack"
      UNION ALL SELECT "objectId" || ':' || COALESCE(active::text, '-') || ':' || COALESCE("samplePercent"::text, '-') || ':' || COALESCE("responseCap"::text, '-') FROM "Intercept"
      UNION ALL SELECT "productKey" || ':' || COALESCE("offerSurveys"::text, '-') || COALESCE("offerIntercepts"::text, '-') || ':' || COALESCE("taskCooldownDays"::text, '-') FROM "Product"`),
    posts: await digest(`SELECT "objectId" || ':' || COALESCE("isPrivate"::text, '-') FROM "ForumPost"`),
    comments: await digest(`SELECT "objectId" || ':' || COALESCE("isDeleted"::text, '-') || COALESCE("flaggedInappropriate"::text, '-') || COALESCE("commentText", '') FROM "ForumComment"`),
    screenshots: await digest(`SELECT "productKey" || "viewId"::text || COALESCE(media, '') FROM "Screenshot"`),
    content: await digest(`SELECT 'p' || "objectId" FROM "SurveyPack" UNION ALL SELECT 's' || "objectId" FROM "SurveySection"
      UNION ALL SELECT 'q' || "objectId" FROM "SurveyQuestions" UNION ALL SELECT 'a' || "objectId" FROM "SurveyAssets"
      UNION ALL SELECT 'i' || "objectId" FROM "SurveyImageAssets"`),
    roles: await digest(`SELECT "relatedId" || ':' || "owningId" FROM "_Join:users:_Role"`),
    users: await count('"_User"'),
    parseSessions: await count('"_Session"'),
    consoleSessions: await count('vld_console_session'),
    audit: await count('vld_console_audit'),
  };
}

module.exports = { build, png, packFileOf, consoleClient, freshAddress, team, snapshot, operatorPassword, PEOPLE, SCREENS, CAMPAIGN };
