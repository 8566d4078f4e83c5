'use strict';
// The research console's API: who gets in, attacks that must change nothing, and figures and
// exports checked against the stored records.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { call, callRefused, newDevice, sql, TEST_PRODUCT, ROOT, SDK_HEADERS } = require('./helpers');
const { build, png, packFileOf, consoleClient, team, snapshot, CAMPAIGN } = require('./console-fixture');
const content = require('../cloud/seed/content');

let data;
let op;
let researcher;
let researcherName;
let researcherPassword;
test.before(async () => {
  data = await build(TEST_PRODUCT);
  ({ operator: op, researcher, researcherName, researcherPassword } = await team());
});

const P = `product=${TEST_PRODUCT}`;

/** The result cards of a pack by question text (grid rows by their own text). */
async function cardsOf(packId, filters = '') {
  const r = await op.get(`packs/${packId}/results?${P}${filters}`);
  assert.equal(r.status, 200, r.text);
  const out = new Map();
  for (const c of r.json.cards) for (const one of c.kind === 'grid' ? c.rows : [c]) out.set(one.text, one);
  out.results = r.json;
  return out;
}

test('only research team accounts sign in, and the browser never holds a Parse session', async () => {
  assert.match(op.setCookie, /^vld_console=[A-Za-z0-9_-]{43}; Path=\/console; HttpOnly; SameSite=Strict; Max-Age=\d+$/);
  assert.deepEqual([(await op.get('me')).json.role, (await researcher.get('me')).json.role], ['operator', 'researcher']);
  assert.ok(!/r:[0-9a-f]{20}/.test(op.setCookie));

  const forumAdmin = await sql().one('SELECT "objectId" FROM "_User" WHERE username = \'forum-admin\'');
  const sessionsOf = (id) => sql().one('SELECT count(*)::int AS n FROM "_Session" WHERE "user" = $1', [`_User$${id}`]).then((r) => r.n);
  const before = await sessionsOf(forumAdmin.objectId);
  const forumPassword = require('node:fs').readFileSync(require('node:path').join(require('../config').stateDir, 'forum-admin.password'), 'utf8').trim();
  const dev = await newDevice();
  const cases = [
    ['a forum administrator without a console role', 'forum-admin', forumPassword, 403, /no access to the console/],
    ['a wrong password', 'console-operator', 'not-the-password-at-all', 401, /Invalid username\/password/],
    ['a device\'s own user', `device:${TEST_PRODUCT}:${dev.devId}`, 'any-password-at-all', 401, /Invalid username\/password/],
    ['no password', 'console-operator', '', 400, /password/],
  ];
  for (const [name, username, password, status, pattern] of cases) {
    const c = consoleClient();
    const r = await c.signIn(username, password);
    assert.equal(r.status, status, name);
    assert.match(r.json.error, pattern, name);
    assert.equal(r.headers['set-cookie'], undefined, name);
    assert.equal(r.headers['access-control-allow-origin'], undefined, name);
  }
  // The forum administrator's password was right: the session Parse made for it is ended at once.
  assert.equal(await sessionsOf(forumAdmin.objectId), before);
});

test('the console\'s sign-in is Parse\'s: an account is locked after repeated failures', async () => {
  const name = `locked-${crypto.randomBytes(4).toString('hex')}`;
  const password = (await op.post('team', { username: name, role: 'researcher' })).json.password;
  const guesser = consoleClient();
  for (let i = 0; i < 5; i++) assert.equal((await guesser.signIn(name, `wrong-guess-${i}-xxxxxx`)).status, 401);
  const r = await guesser.signIn(name, password);
  assert.equal(r.status, 401);
  assert.match(r.json.error, /locked/);
});

test('attacks on the console API are refused and change nothing', async () => {
  const dev = await newDevice();
  const victim = data.devices[6].devId;
  const post = data.forum.spam.objectId;
  const quick = data.packs.quick.objectId;
  const anon = consoleClient();
  const withCookie = (value) => { const c = consoleClient(); c.cookie = value; return c; };
  const stolenCsrf = { 'X-Console-CSRF': researcher.csrf };
  const erase = (c, headers, devId = victim, rawBody) => c.request('POST', `participants/${encodeURIComponent(devId)}/erase`,
    { body: { product: TEST_PRODUCT, confirm: devId }, headers, rawBody });
  const otherProductPack = (await sql().one(`SELECT "objectId" FROM "SurveyPack" WHERE "productKey" = 'vld-review-native' LIMIT 1`)).objectId;
  const improve = (await cardsOf(data.packs.full.objectId)).get('What should we improve first?').id;
  const picture = (await sql().one('SELECT media FROM "Upload" WHERE "productKey" = $1 AND "devId" = $2', [TEST_PRODUCT, data.devices[0].devId])).media;
  const contact = data.intercepts.contact.objectId;
  const reviewPack = (await sql().one(`SELECT "objectId" FROM "SurveyPack" WHERE "productKey" = $1 AND role = 'review' LIMIT 1`, [TEST_PRODUCT])).objectId;
  const cooldown = (c, body, opts) => c.post('tasks/cooldown', { product: TEST_PRODUCT, ...body }, opts);
  const limits = (c, kind, id, body, opts) => c.post(`tasks/${kind}/${id}/limits`, { product: TEST_PRODUCT, ...body }, opts);
  const names = (field) => (r) => assert.match(r.json.error, new RegExp(`^"${field}"`));
  const rows = [
    // Nobody signed in, or someone holding a credential that is not a console session.
    ['no cookie reads results', () => anon.get(`packs/${data.packs.full.objectId}/results?${P}`), 401],
    ['no cookie erases', () => erase(anon, {}), 401],
    ['a made-up cookie', () => withCookie(crypto.randomBytes(32).toString('base64url')).get(`participants?${P}`), 401],
    ['a device\'s session token as the cookie', () => erase(withCookie(dev.reply.sessionToken), {}), 401],
    ['a device\'s session token as Parse\'s header', () => anon.get(`participants?${P}`, { headers: { 'X-Parse-Session-Token': dev.reply.sessionToken } }), 401],
    ['the device\'s keys and token on a console change', () => anon.post(`tasks/pack/${quick}`, { product: TEST_PRODUCT, active: false }, { headers: dev.headers }), 401],
    // Signed in, but the change does not come from the console's page.
    ['an operator\'s change without the CSRF token', () => erase(op, { 'X-Console-CSRF': null }), 403],
    ['an operator\'s change with another session\'s token', () => erase(op, stolenCsrf), 403],
    ['an operator\'s change from another origin', () => erase(op, { Origin: 'http://evil.example' }), 403],
    ['an operator\'s change posted as a form', () => erase(op, { 'Content-Type': 'application/x-www-form-urlencoded' }, victim, `product=${TEST_PRODUCT}&confirm=${victim}`), 415],
    // A researcher reads; every change is an operator's.
    ['a researcher erases', () => erase(researcher, {}), 403],
    ['a researcher pauses a task', () => researcher.post(`tasks/pack/${quick}`, { product: TEST_PRODUCT, active: false }), 403],
    ['a researcher deletes a post', () => researcher.post(`forum/posts/${post}/delete`, { product: TEST_PRODUCT }), 403],
    ['a researcher rejects a screen picture', () => researcher.post('screens/1/reject', { product: TEST_PRODUCT }), 403],
    ['a researcher adds an operator', () => researcher.post('team', { username: 'mallory-operator', role: 'operator' }), 403],
    ['a researcher reads the audit log', () => researcher.get('audit'), 403],
    ['a researcher sets the cooldown', () => cooldown(researcher, { cooldownDays: 30 }), 403],
    ['a researcher samples a task', () => limits(researcher, 'pack', quick, { samplePercent: 0, responseCap: 1 }), 403],
    ['an operator\'s cooldown without the CSRF token', () => cooldown(op, { cooldownDays: 30 }, { headers: { 'X-Console-CSRF': null } }), 403],
    ['an operator\'s cap with another session\'s token', () => limits(op, 'intercept', contact, { responseCap: 1 }, { headers: stolenCsrf }), 403],
    ['a researcher imports a pack', () => researcher.post('packs/import', { product: TEST_PRODUCT, file: JSON.stringify(packFileOf(content.packs[1])) }), 403],
    ['an operator\'s import without the CSRF token', () => op.post('packs/import', { product: TEST_PRODUCT, file: JSON.stringify(packFileOf(content.packs[1])) }, { headers: { 'X-Console-CSRF': null } }), 403],
    ['a pack file over 1 MB', () => op.post('packs/import', { product: TEST_PRODUCT, file: JSON.stringify({ ...packFileOf(content.packs[1]), title: 'x'.repeat(1024 * 1024) }) }), 413],
    ['a request body over the import\'s limit', () => op.post('packs/import', { product: TEST_PRODUCT, file: '"'.repeat(4 * 1024 * 1024) }), 413],
    // Values meant to change what a query does.
    ['a quote in the locale filter', () => op.get(`packs/${data.packs.full.objectId}/results?${P}&locale=${encodeURIComponent("' OR '1'='1")}`), 200, (r) => assert.equal(r.json.funnel.offered, 0)],
    ['a statement in the version filter', () => op.get(`packs/${data.packs.full.objectId}/responses?${P}&version=${encodeURIComponent('2.4.0\'); DROP TABLE "Device"; --')}`), 200, (r) => assert.equal(r.json.total, 0)],
    ['a statement in a date', () => op.get(`packs/${data.packs.full.objectId}/results?${P}&from=${encodeURIComponent("2020-01-01'; DELETE FROM \"SurveyAnswer\"; --")}`), 400],
    ['a quote in the product', () => op.get(`participants?product=${encodeURIComponent(`${TEST_PRODUCT}' OR '1'='1`)}`), 400],
    ['wildcards in a search', () => op.get(`participants?${P}&q=${encodeURIComponent("%' OR 1=1 --")}`), 200, (r) => assert.equal(r.json.total, 0)],
    ['wildcards in an answer search', () => op.get(`packs/${data.packs.full.objectId}/open?${P}&question=${improve}&q=%25`), 200, (r) => assert.equal(r.json.total, 0)],
    ['a statement as the pack id', () => op.get(`packs/${encodeURIComponent("x'; DROP TABLE \"SurveyPack\"; --")}/results?${P}`), 404],
    ['a quote in the erased device id', () => erase(op, {}, `${victim}' OR '1'='1`), 404],
    ['a statement as the cooldown', () => cooldown(op, { cooldownDays: '1; UPDATE "Product" SET "taskCooldownDays" = 99' }), 400, names('cooldownDays')],
    ['a statement as the sample', () => limits(op, 'pack', quick, { samplePercent: "0' OR '1'='1" }), 400, names('samplePercent')],
    ['a statement as the task id', () => limits(op, 'pack', encodeURIComponent(`${quick}' OR '1'='1`), { samplePercent: 0 }), 404],
    // Out of range or not a number: refused by name, and a good field sent with a bad one is not stored either.
    ...[[-1], [366], [1.5], ['7 days'], [[3]], [null]].map(([days]) => [`the cooldown ${JSON.stringify(days)}`,
      () => cooldown(op, { cooldownDays: days }), 400, names('cooldownDays')]),
    ...[['samplePercent', 101], ['samplePercent', -0.5], ['samplePercent', 12.345], ['samplePercent', ''], ['samplePercent', true],
      ['responseCap', 0], ['responseCap', 2.5], ['responseCap', -3], ['responseCap', '1e3'], ['responseCap', {}]].map(([field, value]) => [
      `${field} ${JSON.stringify(value)}`, () => limits(op, 'intercept', contact, { samplePercent: 50, responseCap: 5, [field]: value }), 400, names(field)]),
    ['limits with neither field', () => limits(op, 'pack', quick, {}), 400],
    ['a sample for the store review pack', () => limits(op, 'pack', reviewPack, { samplePercent: 10 }), 400],
    // Records of another product or campaign, named by id.
    ['a task of another product', () => op.post(`tasks/pack/${otherProductPack}`, { product: TEST_PRODUCT, active: true }), 404],
    ['a cap on a task of another product', () => limits(op, 'pack', otherProductPack, { responseCap: 1 }), 404],
    ['a cap on a pack named as an intercept', () => limits(op, 'intercept', quick, { responseCap: 1 }), 404],
    ['a post of a campaign the product has no part in', () => op.post(`forum/posts/${post}/delete`, { product: 'vld-review-native' }), 404],
    ['a participant of another product', () => op.post(`participants/${victim}/erase`, { product: 'vld-review-native', confirm: victim }), 404],
    ['a stored file without a session', () => anon.get(`media/${picture}`), 401],
    ['contact details without a session', () => anon.get(`intercepts?${P}`), 401],
  ];
  for (const [name, attempt, status, check] of rows) {
    const before = await snapshot();
    const r = await attempt();
    assert.equal(r.status, status, `${name}: ${r.text.slice(0, 200)}`);
    if (check) check(r);
    assert.deepEqual(await snapshot(), before, `${name} changed something`);
  }
  // The device whose erasure was attempted throughout still works.
  assert.ok(await call('getMyTasks', data.devices[6].base));
});

// ---- figures against the stored records ----

/** The pack's participants as the stored rows make them, with the filters applied in plain code. */
async function participantsOf(packId, { locale, version, status = 'all', from, to } = {}) {
  const rows = await sql().any('SELECT "devId", "answersJson", "updatedAt" FROM "SurveyAnswer" WHERE "productKey" = $1 AND "packId" = $2', [TEST_PRODUCT, packId]);
  const devices = await sql().any('SELECT "devId", locale, "completedPacks", "attributesJson" FROM "Device" WHERE "productKey" = $1', [TEST_PRODUCT]);
  const byDev = new Map();
  for (const r of rows) {
    const p = byDev.get(r.devId) || { answers: {}, started: false, at: null };
    const a = JSON.parse(r.answersJson);
    if (Object.keys(a).length) p.started = true;
    Object.assign(p.answers, a);
    if (!p.at || r.updatedAt > p.at) p.at = r.updatedAt;
    byDev.set(r.devId, p);
  }
  return devices.filter((d) => byDev.has(d.devId) || (d.completedPacks || []).includes(packId)).map((d) => ({
    devId: d.devId, locale: d.locale, version: JSON.parse(d.attributesJson || '{}').appVersion,
    completed: (d.completedPacks || []).includes(packId), ...(byDev.get(d.devId) || { answers: {}, started: false, at: null }),
  })).filter((p) => (!locale || p.locale === locale) && (!version || p.version === version)
    && (!from || (p.at && p.at >= new Date(`${from}T00:00:00Z`))) && (!to || (p.at && p.at < new Date(new Date(`${to}T00:00:00Z`).getTime() + 86400000)))
    && (status === 'all' || (status === 'complete' ? p.started && p.completed : p.started && !p.completed)));
}

const given = (people, qid) => people.map((p) => p.answers[qid]).filter((a) => Array.isArray(a) && a.length > 0);
const mean = (xs) => (xs.length ? xs.reduce((s, x) => s + x, 0) / xs.length : null);
const near = (a, b, what) => assert.ok(a === b || Math.abs(a - b) < 1e-9, `${what}: ${a} != ${b}`);

/** Every figure of these packs under these filters, against the same figure worked out from the stored rows. */
async function checkFigures(packs, filters) {
  for (const [pack, packId] of packs) {
    for (const f of filters) {
      const what = `${pack} ${JSON.stringify(f)}`;
      const people = await participantsOf(packId, f);
      const cards = await cardsOf(packId, `&${new URLSearchParams(f)}`);
      const started = people.filter((p) => p.started);
      assert.deepEqual(cards.results.funnel, {
        ...cards.results.funnel, offered: people.length, started: started.length,
        completed: started.filter((p) => p.completed).length, partial: started.filter((p) => !p.completed).length, dismissed: people.length - started.length,
      }, what);
      for (const c of cards.values()) {
        const answers = given(people, c.id);
        assert.equal(c.respondents, answers.length, `${what} respondents of "${c.text}"`);
        if (c.kind === 'choice') {
          for (const b of c.bars.filter((x) => !x.other && !x.image)) assert.equal(b.n, answers.filter((a) => a.includes(b.label)).length, `${what} "${b.label}"`);
          for (const o of c.otherTexts || []) assert.equal(o.n, answers.filter((a) => a.includes(o.text)).length, `${what} other "${o.text}"`);
        } else if (c.kind === 'likert' || c.kind === 'grid') {
          assert.deepEqual(c.counts, c.labels.map((l) => answers.filter((a) => a[0] === l).length), what);
        } else if (c.kind === 'scale' || c.kind === 'rating') {
          const xs = answers.map((a) => a[0]);
          assert.deepEqual(c.counts, c.values.map((v) => xs.filter((x) => x === v).length), `${what} "${c.text}"`);
          if (xs.length) near(c.mean, mean(xs), `${what} mean`);
          if (c.nps && xs.length) {
            const share = (test) => xs.filter(test).length;
            assert.equal(c.nps.score, Math.round(((share((x) => x >= 9) - share((x) => x <= 6)) * 100) / xs.length), what);
          }
        } else if (c.kind === 'rank' && c.type === 'rankOrder') {
          for (const r of c.ranks.filter((x) => x.ranked)) {
            near(r.meanPosition, mean(answers.filter((a) => a.includes(r.label)).map((a) => a.indexOf(r.label) + 1)), `${what} rank of ${r.label}`);
          }
        } else if (c.kind === 'sum') {
          for (const part of c.parts.filter((x) => x.n)) {
            near(part.share, mean(answers.map((a) => a.find((x) => x.prefix === part.label).value / a.reduce((s, x) => s + x.value, 0))), `${what} ${part.label}`);
          }
        } else if (c.kind === 'place') {
          for (const pl of c.places) assert.equal(pl.n, answers.filter((a) => [a[0].city, a[0].state, a[0].country].filter(Boolean).join(', ') === pl.label).length, what);
        } else if (c.kind === 'age') {
          assert.equal(c.bands.reduce((s, b) => s + b.n, 0), answers.length, what);
        }
      }
    }
  }
}

test('results: funnel and every question\'s figures agree with the stored answers, under each filter', async () => {
  const yesterday = new Date(Date.now() - 86400000).toISOString().slice(0, 10);
  const filters = [{}, { locale: 'de_DE' }, { status: 'complete', version: '2.4.0' }, { status: 'partial' }, { to: yesterday }, { from: yesterday }];
  await checkFigures(Object.entries(data.packs).map(([k, v]) => [k, v.objectId]), filters);
});

// ---- exports ----

function parseCsv(text) {
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"' && text[i + 1] === '"') { cell += '"'; i++; } else if (ch === '"') quoted = false; else cell += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ',') { row.push(cell); cell = ''; } else if (ch === '\r' && text[i + 1] === '\n') { row.push(cell); rows.push(row); row = []; cell = ''; i++; } else cell += ch;
  }
  return rows;
}

test('exports: the CSV holds every selected participant, coded as its codebook says, and the JSON the stored answers', async () => {
  const packId = data.packs.full.objectId;
  const csv = await op.get(`packs/${packId}/export.csv?${P}`);
  assert.match(csv.headers['content-disposition'], /^attachment; filename="pack-\w+\.csv"$/);
  const [head, ...lines] = parseCsv(csv.text);
  const book = parseCsv((await op.get(`packs/${packId}/codebook.csv?${P}`)).text);
  const textOf = new Map(book.slice(1).map(([column, , question, , , codes]) => [column, { question, codes }]));
  assert.deepEqual(head.slice(6), [...textOf.keys()]);
  const people = await participantsOf(packId);
  assert.deepEqual(lines.map((l) => l[0]).sort(), people.map((p) => p.devId).sort());

  // Cells of the fixture's participants, by question, as a researcher reads them with the codebook.
  const cellsOf = (devId) => {
    const line = lines.find((l) => l[0] === devId);
    return Object.fromEntries(head.map((h, i) => [textOf.has(h) ? `${textOf.get(h).question}${h.endsWith('_other') ? ' (other)' : ''}` : h, line[i]]));
  };
  const bea = cellsOf(data.devices[1].devId);
  const beaUpload = (await sql().one('SELECT "objectId" FROM "Upload" WHERE "devId" = $1', [data.devices[1].devId])).objectId;
  assert.deepEqual(bea, {
    ...bea,
    status: 'complete', locale: 'de_DE', app_version: '2.4.0',
    'How often do you shop with us?': '2', 'When were you born?': '1985-01', 'Where do you usually shop from?': 'Berlin, Berlin, Germany',
    'How likely are you to recommend us to a friend?': '9', 'Finding products is easy.': '5', 'Prices': '3', 'Range of products': '3',
    'Rank what matters most to you.': '2;1;3', 'Which button colour do you prefer?': '1',
    'Which features have you used?': '3;5', 'Which features have you used? (other)': 'Click and collect',
    // A text that a spreadsheet would run as a formula is written as text.
    'What should we improve first?': '\'=HYPERLINK("http://x")', 'Describe us in three words.': 'schnell | gut',
    'Split a budget of 100 between these.': '20;40;40', 'Rank these designs.': '3;2;1', 'Show us where you use our products.': beaUpload,
    'Tell us about your last order.': '(Transcription) My last order came early (12 sec)', 'Show us how you open the app.': '',
  });
  const features = head.find((h) => textOf.has(h) && textOf.get(h).question === 'Which features have you used?');
  assert.match(textOf.get(features).codes, /1=Wish list; 2=Price alerts; 3=Gift cards; 4=None of these; 5=other \(text in \w+_other\)$/);
  const cy = cellsOf(data.devices[2].devId);
  assert.equal(cy['What should we improve first?'], 'Prices, "sales" and\nreturns');
  assert.equal(cy['Finding products is easy.'], '', 'a skipped section leaves its columns empty');
  assert.equal(cellsOf(data.devices[5].devId).status, 'partial');
  assert.equal(cellsOf(data.devices[6].devId).status, 'dismissed');
  // Filters select the rows.
  const de = parseCsv((await op.get(`packs/${packId}/export.csv?${P}&locale=de_DE`)).text).slice(1);
  assert.deepEqual(de.map((l) => l[0]).sort(), (await participantsOf(packId, { locale: 'de_DE' })).map((p) => p.devId).sort());

  const json = JSON.parse((await op.get(`packs/${packId}/export.json?${P}`)).text);
  assert.equal(json.participants.length, people.length);
  for (const p of json.participants) assert.deepEqual(p.answers, people.find((x) => x.devId === p.devId).answers, p.devId);
  assert.match(json.participants.find((p) => p.devId === data.devices[1].devId).files[beaUpload], /^\/console\/api\/media\/[0-9a-f]{32}\.png$/);
});

// ---- changes ----

const DEVICE_TABLES = ['Device', 'Session', 'SessionSegment', 'Event', 'InterceptEvent', 'InterceptResult', 'SurveyAnswer', 'Upload', 'Recording', 'ForumParticipant'];

test('a participant\'s record, its export, and its erasure by an operator', async () => {
  const bea = data.devices[1];
  const rec = (await op.get(`participants/${bea.devId}?${P}`)).json;
  assert.equal(rec.sessions.length, (await sql().one('SELECT count(*)::int AS n FROM "Session" WHERE "devId" = $1', [bea.devId])).n);
  assert.deepEqual(rec.sessions.at(-1).entries.map((e) => (e.background ? 'background' : e.screen)),
    ['HomeScreen', 'CatalogueScreen', 'ProductScreen', 'CartScreen', 'CheckoutScreen']);
  assert.deepEqual(rec.packs.map((p) => [p.title, p.status]).sort(), [['Catalogue feedback', 'complete'], ['Quick question', 'complete'], ['Shopping experience', 'complete']]);
  assert.equal(rec.packs.find((p) => p.title === 'Shopping experience').answers.find((a) => a.question === 'When were you born?').shown, '1985-01');
  assert.deepEqual([rec.uploads.length, rec.recordings.length, rec.intercepts.results.length, rec.forum.comments.length, rec.attributes.appVersion], [1, 1, 1, 1, '2.4.0']);
  const exported = await op.get(`participants/${bea.devId}/export?${P}`);
  assert.match(exported.headers['content-disposition'], /^attachment; filename="participant-[0-9a-f]+\.json"$/);
  assert.deepEqual(JSON.parse(exported.text).packs, rec.packs);

  const unconfirmed = await op.post(`participants/${bea.devId}/erase`, { product: TEST_PRODUCT, confirm: 'something-else' });
  assert.equal(unconfirmed.status, 400);
  const files = await sql().one('SELECT count(*)::int AS n FROM vld_media WHERE dev_id = $1', [bea.devId]);
  assert.ok(files.n >= 2);
  const r = await op.post(`participants/${bea.devId}/erase`, { product: TEST_PRODUCT, confirm: bea.devId });
  assert.equal(r.status, 200, r.text);
  for (const table of DEVICE_TABLES) {
    assert.equal((await sql().one(`SELECT count(*)::int AS n FROM "${table}" WHERE "devId" = $1`, [bea.devId])).n, 0, table);
  }
  assert.equal((await sql().one('SELECT count(*)::int AS n FROM vld_media WHERE dev_id = $1', [bea.devId])).n, 0);
  // Its reply in the forum keeps its place without its text, as when its author deletes it.
  const reply = await sql().one('SELECT "isDeleted", "commentText" FROM "ForumComment" WHERE "objectId" = $1', [data.forum.reply.objectId]);
  assert.deepEqual(reply, { isDeleted: true, commentText: '' });
  await callRefused('getMyTasks', bea.base);
  const audit = await op.get('audit');
  assert.deepEqual(audit.json.entries[0], { ...audit.json.entries[0], action: 'participant.erase', target: bea.devId, product_key: TEST_PRODUCT, username: 'console-operator' });
  assert.equal((await op.get(`participants/${bea.devId}?${P}`)).status, 404);

  // The figures follow: the erased participant is gone from them, and a device's new app version
  // and a section sent again count at once.
  const cy = data.devices[2];
  await call('logUserAttributes', { ...cy.base, attributes: { appVersion: '9.9.9' } });
  const full = data.packs.full;
  const first = await call('getFullSurveySections', { ...cy.base, packId: full.objectId });
  const frequency = first.questions.find((q) => q.text === 'How often do you shop with us?');
  await call('surveySectionCompletion', { ...cy.base, packId: full.objectId, sectionId: first.section.objectId, answers: { [frequency.objectId]: ['Rarely'] },
    nextSectionId: frequency.sectionSequence.Rarely });
  await checkFigures([['full', full.objectId], ['quick', data.packs.quick.objectId]], [{}, { locale: 'de_DE' }, { version: '9.9.9' }, { version: '2.4.0', status: 'complete' }]);
});

test('forum moderation: hide, show and delete posts and comments, as participants then see them', async () => {
  const { ideas, post, spam, rude } = data.forum;
  const reader = await newDevice();
  const read = (fn, body) => call(fn, { ...reader.base, campaignId: CAMPAIGN, ...body });
  const seesSpam = async () => (await read('getForumPosts', { sectionId: ideas.objectId })).some((p) => p.objectId === spam.objectId);
  const mod = (kind, id, action) => op.post(`forum/${kind}/${id}/${action}`, { product: TEST_PRODUCT });
  const postRow = (id) => sql().oneOrNone('SELECT "isPrivate" FROM "ForumPost" WHERE "objectId" = $1', [id]);
  const commentRow = () => sql().one('SELECT "isDeleted", "flaggedInappropriate", "commentText" FROM "ForumComment" WHERE "objectId" = $1', [rude.objectId]);

  assert.ok(await seesSpam());
  assert.equal((await mod('posts', spam.objectId, 'hide')).status, 200);
  assert.deepEqual(await postRow(spam.objectId), { isPrivate: true });
  assert.ok(!await seesSpam());
  const section = (await op.get(`forum/sections/${ideas.objectId}?${P}`)).json;
  assert.equal(section.posts.find((p) => p.id === spam.objectId).hidden, true);
  assert.equal((await mod('posts', spam.objectId, 'show')).status, 200);
  assert.ok(await seesSpam());

  assert.equal((await mod('comments', rude.objectId, 'hide')).status, 200);
  assert.deepEqual(await commentRow(), { isDeleted: false, flaggedInappropriate: true, commentText: 'This forum is a waste of time.' });
  const seen = (await read('getForumComments', { postId: post.objectId })).find((c) => c.objectId === rude.objectId);
  assert.equal(seen.commentText, '');
  assert.equal((await op.get(`forum/sections/${ideas.objectId}?${P}`)).json.posts.find((p) => p.id === post.objectId)
    .comments.find((c) => c.id === rude.objectId).text, 'This forum is a waste of time.', 'the team still reads what it hid');
  assert.equal((await mod('comments', rude.objectId, 'delete')).status, 200);
  assert.deepEqual(await commentRow(), { isDeleted: true, flaggedInappropriate: true, commentText: '' });

  const count = () => sql().one('SELECT "postCount" FROM "ForumSection" WHERE "objectId" = $1', [ideas.objectId]).then((r) => r.postCount);
  const before = await count();
  assert.equal((await mod('posts', spam.objectId, 'delete')).status, 200);
  assert.equal(await postRow(spam.objectId), null);
  assert.equal(await count(), before - 1);
  assert.equal((await mod('posts', data.forum.diaryPost.objectId, 'hide')).status, 400, 'a private section\'s posts are private already');
  const actions = (await op.get('audit')).json.entries.slice(0, 5).map((e) => e.action).reverse();
  assert.deepEqual(actions, ['forum.post.hide', 'forum.post.show', 'forum.comment.hide', 'forum.comment.delete', 'forum.post.delete']);
});

test('tasks: an operator pauses and activates a pack, and devices are offered what is active', async () => {
  const packId = data.packs.quick.objectId;
  const offered = async () => (await call('getMyTasks', (await newDevice()).base)).availableSurveys.some((p) => p.objectId === packId);
  const until = async (want) => {
    for (let i = 0; i < 60; i++) {
      if (await offered() === want) return;
      await new Promise((r) => setTimeout(r, 250));
    }
    assert.fail(`the pack is still ${want ? 'not ' : ''}offered`);
  };
  try {
    assert.equal((await op.post(`tasks/pack/${packId}`, { product: TEST_PRODUCT, active: false })).status, 200);
    assert.equal((await sql().one('SELECT active FROM "SurveyPack" WHERE "objectId" = $1', [packId])).active, false);
    assert.equal((await op.get(`tasks?${P}`)).json.packs.find((p) => p.id === packId).active, false);
    await until(false);
    assert.equal((await op.post(`tasks/pack/${packId}`, { product: TEST_PRODUCT, active: 'yes' })).status, 400);
    assert.equal((await op.post(`tasks/pack/${packId}`, { product: TEST_PRODUCT, active: true })).status, 200);
    await until(true);
  } finally {
    await sql().none('UPDATE "SurveyPack" SET active = true WHERE "objectId" = $1', [packId]);
  }
});

test('tasks: an operator\'s cooldown, sample and cap are stored and audited, and devices are then held by them', async () => {
  const quick = data.packs.quick.objectId;
  const contact = data.intercepts.contact.objectId;
  const stored = () => sql().one(`SELECT (SELECT "taskCooldownDays" FROM "Product" WHERE "productKey" = $1) AS cooldown,
      (SELECT json_build_array("samplePercent", "responseCap") FROM "SurveyPack" WHERE "objectId" = $2) AS quick,
      (SELECT json_build_array("samplePercent", "responseCap") FROM "Intercept" WHERE "objectId" = $3) AS contact`, [TEST_PRODUCT, quick, contact]);
  const before = await stored();
  const lastAudit = async () => {
    const e = (await op.get('audit')).json.entries[0];
    return [e.action, e.product_key, e.target, e.detail];
  };
  /** How getMyTasks holds the task back from the device (a new one when none is given), or null when it is offered. */
  const holdOf = async (taskId, dev) => {
    const r = await call('getMyTasks', (dev || await newDevice()).base);
    const h = (r.held || []).find((x) => x.id === taskId);
    assert.equal([...r.availableIntercepts, ...r.availableSurveys].some((t) => t.objectId === taskId), !h, taskId);
    return h || null;
  };
  const held = async (taskId, dev) => ((await holdOf(taskId, dev)) || { reason: null }).reason;
  try {
    // What a cap counts, as getMyTasks counts it, shown to every member.
    const list = (await researcher.get(`tasks?${P}`)).json;
    const completed = (await sql().one(`SELECT count(*)::int AS n FROM "Device" WHERE "productKey" = $1 AND "completedPacks" @> jsonb_build_array($2::text)`, [TEST_PRODUCT, quick])).n;
    const answered = (await sql().one('SELECT count(DISTINCT "devId")::int AS n FROM "InterceptResult" WHERE "interceptId" = $1', [contact])).n;
    const row = (kind, id) => list[kind].find((t) => t.id === id);
    assert.equal(list.cooldownDays, 0);
    assert.deepEqual([row('packs', quick).samplePercent, row('packs', quick).responseCap, row('packs', quick).responses], [100, null, completed]);
    assert.deepEqual([row('intercepts', contact).responseCap, row('intercepts', contact).responses], [null, answered]);
    assert.ok(completed > 0 && answered > 0);

    const cases = [
      ['no device sampled', 'pack', quick, { samplePercent: 0 }, [0, null], 'sampling'],
      ['the cap reached', 'intercept', contact, { responseCap: answered }, [100, answered], 'responseCap'],
      ['the cap raised, as text from a form', 'intercept', contact, { responseCap: String(answered + 1) }, [100, answered + 1], null],
      ['the sample back at 100, a cap reached', 'pack', quick, { samplePercent: '100', responseCap: completed }, [100, completed], 'responseCap'],
      ['the cap removed', 'pack', quick, { responseCap: '' }, [100, null], null],
    ];
    for (const [what, kind, id, body, want, reason] of cases) {
      const r = await op.post(`tasks/${kind}/${id}/limits`, { product: TEST_PRODUCT, ...body });
      assert.equal(r.status, 200, `${what}: ${r.text}`);
      assert.deepEqual((await stored())[kind === 'pack' ? 'quick' : 'contact'], want, what);
      const [action, product, target, detail] = await lastAudit();
      assert.deepEqual([action, product, target, detail.to], ['task.limits', TEST_PRODUCT, id, { samplePercent: want[0], responseCap: want[1] }], what);
      await until(() => held(id), reason, `${what}: devices are not held with "${reason}"`);
    }

    // A device that saw a task waits the product's cooldown for the next one.
    const dev = await newDevice();
    await call('setInterceptShown', { ...dev.base, interceptId: data.intercepts.recording.objectId });
    assert.equal(await held(quick, dev), null, 'no cooldown yet');
    assert.equal((await op.post('tasks/cooldown', { product: TEST_PRODUCT, cooldownDays: 2 })).status, 200);
    assert.equal((await stored()).cooldown, 2);
    assert.deepEqual(await lastAudit(), ['task.cooldown', TEST_PRODUCT, null, { from: 0, to: 2 }]);
    assert.equal((await researcher.get(`tasks?${P}`)).json.cooldownDays, 2);
    let hold;
    await until(async () => { hold = await holdOf(quick, dev); return hold && hold.reason; }, 'cooldown', 'the device is not held by the cooldown');
    const seen = (await sql().one('SELECT "taskSeenAt" FROM "Device" WHERE "devId" = $1', [dev.devId])).taskSeenAt;
    assert.equal(new Date(hold.until).getTime(), seen.getTime() + 2 * 86400000);
    assert.equal((await op.post('tasks/cooldown', { product: TEST_PRODUCT, cooldownDays: '0' })).status, 200);
    await until(() => held(quick, dev), null, 'a cooldown of 0 holds nothing');
  } finally {
    await sql().none('UPDATE "Product" SET "taskCooldownDays" = $2 WHERE "productKey" = $1', [TEST_PRODUCT, before.cooldown]);
    await sql().none('UPDATE "SurveyPack" SET "samplePercent" = $2, "responseCap" = $3 WHERE "objectId" = $1', [quick, ...before.quick]);
    await sql().none('UPDATE "Intercept" SET "samplePercent" = $2, "responseCap" = $3 WHERE "objectId" = $1', [contact, ...before.contact]);
  }
});

// ---- pack import ----

const importFile = (file) => op.post('packs/import', { product: TEST_PRODUCT, file: typeof file === 'string' ? file : JSON.stringify(file) });

/** Waits until `probe` answers `want`; devices' task lists are cached for a few seconds. */
async function until(probe, want, what) {
  for (let i = 0; i < 120; i++) {
    if (await probe() === want) return;
    await new Promise((r) => setTimeout(r, 250));
  }
  assert.fail(what);
}

test('pack import: a good file arrives paused, and once activated devices receive its sections as the file has them', async () => {
  const imported = [];
  try {
    // A survey pack with every question type, and an in-app sheet whose sections share a question.
    for (const def of [content.packs[0], content.packs[1]]) {
      const file = { ...packFileOf(def), title: `${def.title} (imported)` };
      const r = await importFile(file);
      assert.equal(r.status, 200, r.text);
      const packId = r.json.id;
      imported.push(packId);
      assert.deepEqual(await sql().one(`SELECT active, role, "packType", title, "promtView", "isRequired" FROM "SurveyPack"
          WHERE "objectId" = $1 AND "productKey" = $2`, [packId, TEST_PRODUCT]),
      { active: false, role: 'task', packType: def.packType, title: file.title, promtView: file.promtView || {}, isRequired: file.isRequired });
      const audit = (await op.get('audit')).json.entries[0];
      assert.deepEqual([audit.action, audit.target, audit.product_key], ['pack.import', packId, TEST_PRODUCT]);

      const offered = async () => (await call('getMyTasks', (await newDevice()).base)).availableSurveys.some((p) => p.objectId === packId);
      assert.equal(await offered(), false, 'a paused pack is offered to nobody');
      assert.equal((await op.post(`tasks/pack/${packId}`, { product: TEST_PRODUCT, active: true })).status, 200);
      await until(offered, true, 'the activated pack is offered');

      // Each object's stored id, read from where the device's copy puts it; one name, one id.
      const dev = await newDevice();
      const all = (await call('getInAppSurveySections', { ...dev.base, packId })).sections;
      assert.equal(all.length, file.sections.length);
      const ids = new Map();
      const name = (n, id) => {
        if (ids.has(n)) assert.equal(ids.get(n), id, `"${n}" became two objects`);
        ids.set(n, id);
      };
      const served = [];
      for (const [i, entry] of file.sections.entries()) {
        const got = await call('getFullSurveySections', { ...dev.base, packId, sectionId: all[i].section.objectId });
        served.push(got);
        name(entry.section.objectId, got.section.objectId);
        entry.section.sectionLayout.forEach((item, k) => {
          const mine = got.section.sectionLayout[k] || {};
          if (item.item) name(item.item, mine.item);
          else if (item.question) name(item.question, mine.question);
          else item.grids.forEach((g, n) => name(g, (mine.grids || [])[n]));
        });
        for (const x of entry.ABTestingAsset) name(x.objectId, (got.ABTestingAsset.find((y) => y.url === x.url.replace('{PUBLIC}', ROOT)) || {}).objectId);
      }
      assert.equal(new Set(ids.values()).size, ids.size, 'every name its own object');
      // The file with its names replaced by those ids is what devices receive.
      const renamed = (v) => (typeof v === 'string' ? ids.get(v) || v.split('{PUBLIC}').join(ROOT)
        : Array.isArray(v) ? v.map(renamed) : v && typeof v === 'object' ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, renamed(x)])) : v);
      const byId = (list) => [...list].sort((a, b) => a.objectId.localeCompare(b.objectId));
      for (const [i, entry] of file.sections.entries()) {
        assert.deepEqual({ ...served[i], assets: byId(served[i].assets), ABTestingAsset: byId(served[i].ABTestingAsset) }, {
          section: renamed({ title: '', desc: '', ...entry.section }),
          questions: entry.questions.map((q) => ({ ...renamed(q), className: 'SurveyQuestions' })),
          assets: byId(entry.assets.map((a) => ({ ...renamed(a), className: 'SurveyAssets' }))),
          ABTestingAsset: byId(entry.ABTestingAsset.map((x) => ({ ...renamed(x), className: 'SurveyImageAssets' }))),
        }, `${file.title}, sections[${i}]`);
      }
      // The console reads it like any other pack.
      const results = await op.get(`packs/${packId}/results?${P}`);
      assert.equal(results.status, 200, results.text);
      assert.equal(results.json.sections.length, file.sections.length);
    }
  } finally {
    if (imported.length) await sql().none('UPDATE "SurveyPack" SET active = false WHERE "objectId" = ANY($1)', [imported]);
  }
});

test('pack import: a file with errors is refused whole, each error named by its place, and nothing is stored', async () => {
  const edit = (fn) => { const f = packFileOf(content.packs[0]); fn(f); return f; };
  const rows = [
    ['not JSON', '{"title": "Broken",', [/^\(file\): is not JSON: /]],
    ['a list instead of a pack', '[]', ['(file): must be a JSON object: the pack with its "sections"']],
    ['no title, an unknown kind of pack', edit((f) => { delete f.title; f.packType = 'poll'; }),
      ['title: is required', 'packType: must be "survey" (a survey pack) or "inapp" (an in-app sheet)']],
    ['no sections', edit((f) => { f.sections = []; }), ['sections: must be a non-empty array']],
    ['a choice question without choices', edit((f) => { f.sections[2].questions[0] = { objectId: 'id-improve', questionType: 'multipleChoice', text: 'What first?', choices: [] }; }),
      ['sections[2].questions[0].choices: must be a non-empty array']],
    ['an unknown question type', edit((f) => { f.sections[1].questions[2].questionType = 'slider'; }), [/^sections\[1\]\.questions\[2\]\.questionType: must be one of multipleChoice, /]],
    ['a rule the question\'s type does not read', edit((f) => { f.sections[2].questions[0].rangeRule = { scale: 5 }; }),
      ['sections[2].questions[0].rangeRule: does not apply to openEnd questions']],
    ['a Likert scale short of a label', edit((f) => { f.sections[1].questions[1].rangeRule.labels.pop(); }),
      ['sections[1].questions[1].rangeRule.labels: must have one label per point of the scale (5)']],
    ['a branch to a section the file does not have', edit((f) => { f.sections[0].questions[0].sectionSequence.Daily = 'id-s9'; }),
      ['sections[0].questions[0].sectionSequence.Daily: must name a section of this file or "FINISH"']],
    ['a branch back to an earlier section', edit((f) => { f.sections[1].questions[8].sectionBranchLogic[0].sFalse = 'id-s1'; }),
      ['sections[1].questions[8].sectionBranchLogic[0].sFalse: must lead to a later section than sections[1]']],
    ['a branch on an answer the question cannot give', edit((f) => { f.sections[0].questions[0].sectionSequence.Sometimes = 'id-s3'; }),
      ['sections[0].questions[0].sectionSequence.Sometimes: "Sometimes" is not an answer of this question']],
    ['a picture the file does not hold', edit((f) => { f.sections[1].questions[7].ABTestingAssets[0] = 'id-img-pink'; }),
      ['sections[1].questions[7].ABTestingAssets[0]: "id-img-pink" is not an ABTestingAsset of this file']],
    ['a layout naming another section\'s question', edit((f) => { f.sections[1].section.sectionLayout.push({ question: 'id-frequency' }); }),
      ['sections[1].section.sectionLayout[8].question: must name a question of this section\'s "questions"']],
    ['a question its section never shows', edit((f) => { f.sections[3].section.sectionLayout.pop(); }),
      ['sections[3].questions[1]: "id-video" is not placed in the section\'s "sectionLayout"']],
    ['one name for two different questions', edit((f) => { f.sections[3].questions[1].objectId = 'id-improve'; f.sections[3].section.sectionLayout[1].question = 'id-improve'; }),
      ['sections[3].questions[1].objectId: "id-improve" is used by sections[2].questions[0] already with other content']],
    ['a script address as a picture', edit((f) => { f.sections[0].section.attachedImageURL = 'javascript:alert(1)'; }),
      ['sections[0].section.attachedImageURL: must be an http(s) address or {PUBLIC}/public/<file>']],
    ['a prototype key', JSON.stringify(packFileOf(content.packs[0])).replace(/^\{/, '{"__proto__":{"active":true},'), ['__proto__: is not a field of a pack']],
  ];
  for (const [what, file, want] of rows) {
    const before = await snapshot();
    const r = await importFile(file);
    assert.equal(r.status, 400, `${what}: ${r.text.slice(0, 300)}`);
    assert.match(r.json.error, /nothing was imported$/, what);
    if (want.every((x) => typeof x === 'string')) assert.deepEqual(r.json.errors, want, what);
    else for (const [i, pattern] of want.entries()) assert.match(r.json.errors[i], pattern, what);
    assert.deepEqual(await snapshot(), before, `${what} stored something`);
  }
});

test('screens: visits counted over the session logs, and an operator rejects or replaces a picture', async () => {
  const logs = await sql().any('SELECT log FROM "SessionSegment" WHERE "productKey" = $1', [TEST_PRODUCT]);
  const visits = new Map();
  for (const { log } of logs) for (const e of log) if (e.k === 'visit' && e.viewId) visits.set(e.viewId, (visits.get(e.viewId) || 0) + 1);
  const list = async () => (await op.get(`screens?${P}`)).json;
  const before = await list();
  for (const s of before.screens) assert.equal(s.visits, visits.get(s.viewId) || 0, s.name);
  const cart = before.screens.find((s) => s.name === 'CartScreen');
  assert.ok(cart.picture && cart.meanSeconds > 0);
  assert.deepEqual(before.moves.find((m) => m.fromName === 'HomeScreen'), { ...before.moves.find((m) => m.fromName === 'HomeScreen'), toName: 'CatalogueScreen' });

  const shot = () => sql().oneOrNone('SELECT "devId", media FROM "Screenshot" WHERE "productKey" = $1 AND "viewId" = $2', [TEST_PRODUCT, cart.viewId]);
  assert.equal((await op.post(`screens/${cart.viewId}/reject`, { product: TEST_PRODUCT })).status, 200);
  assert.equal(await shot(), null);
  assert.equal((await op.post(`screens/${cart.viewId}/reject`, { product: TEST_PRODUCT })).status, 400, 'nothing left to reject');
  const mine = png(5, 90, 160);
  assert.equal((await op.post(`screens/${cart.viewId}/replace`, { product: TEST_PRODUCT, base64: mine.toString('base64') })).status, 200);
  const replaced = await shot();
  assert.equal(replaced.devId, null);
  const served = await fetch(`${ROOT}/console/api/media/${replaced.media}`, { headers: { Cookie: `vld_console=${researcher.cookie}` } });
  assert.deepEqual([served.status, served.headers.get('content-security-policy')], [200, "default-src 'none'; sandbox"]);
  assert.deepEqual(Buffer.from(await served.arrayBuffer()), mine);
  assert.equal((await op.post(`screens/${cart.viewId}/replace`, { product: TEST_PRODUCT, base64: Buffer.from('<svg/>').toString('base64') })).status, 400);
  assert.equal((await op.post('screens/99999/reject', { product: TEST_PRODUCT })).status, 400);
});

test('the page loads nothing but this server\'s files, under a policy without inline script', async () => {
  const res = await fetch(`${ROOT}/console/`, { headers: SDK_HEADERS });
  const csp = res.headers.get('content-security-policy');
  assert.match(csp, /script-src 'self'(;|$)/);
  assert.match(csp, /frame-ancestors 'none'/);
  assert.doesNotMatch(csp, /unsafe/);
  const html = await res.text();
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)/, 'no inline script');
  assert.doesNotMatch(html, /(src|href)="(https?:)?\/\//, 'no outside address');
  for (const src of html.match(/\/console\/static\/[\w.-]+/g)) assert.equal((await fetch(`${ROOT}${src}`)).status, 200, src);
});

test('accounts: an operator adds and removes team members, and a removed member\'s session ends at once', async () => {
  const list = async () => (await op.get('team')).json.accounts;
  const member = (await list()).find((a) => a.username === researcherName);
  assert.deepEqual(member.roles, ['researcher']);
  const me = (await list()).find((a) => a.username === 'console-operator');
  assert.equal((await op.post(`team/${me.id}/remove`, {})).status, 400, 'an operator keeps their own access');
  assert.equal((await op.post('team', { username: `device:${TEST_PRODUCT}:${data.devices[0].devId}`, role: 'researcher' })).status, 400);
  assert.equal((await op.post('team', { username: 'someone-new', role: 'owner' })).status, 400);

  assert.equal((await researcher.get(`participants?${P}`)).status, 200);
  assert.equal((await op.post(`team/${member.id}/remove`, {})).status, 200);
  assert.equal((await researcher.get(`participants?${P}`)).status, 401);
  assert.ok(!(await list()).some((a) => a.username === researcherName));
  // Given a role again, the account signs in anew.
  assert.equal((await op.post('team', { username: researcherName, role: 'operator' })).json.password, null);
  const again = consoleClient();
  assert.equal((await again.signIn(researcherName, researcherPassword)).status, 200);
  assert.equal((await again.get('me')).json.role, 'operator');
});
