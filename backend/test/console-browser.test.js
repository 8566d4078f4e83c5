'use strict';
// The research console in a real browser (Debian's chromium driven by puppeteer-core): sign-in,
// every view with its figures checked against the database, exports, moderation, task switches,
// erasure, and a researcher who is refused what only operators may do. A picture of every view
// at 1280×800 goes to build/screens/console/.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { sql, call, ROOT, TEST_PRODUCT, JPEG } = require('./helpers');
const { build, packFileOf, operatorPassword } = require('./console-fixture');
const content = require('../cloud/seed/content');

const CHROMIUM = '/usr/bin/chromium';
const SHOTS = path.join(__dirname, '..', '..', 'build', 'screens', 'console');
// Generous: the machine may be busy with builds and other tests.
const WAIT_MS = 60000;

let data;
let browser;
let page;
let profile;
const problems = [];

test.before(async () => {
  // CI installs chromium with the other Debian packages; without it this test fails, never skips.
  assert.ok(fs.existsSync(CHROMIUM), `${CHROMIUM} is missing: install the Debian package "chromium" (./dev setup)`);
  const puppeteer = require('puppeteer-core');
  data = await build(TEST_PRODUCT);
  fs.mkdirSync(SHOTS, { recursive: true });
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vld-console-chromium-'));
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: profile,
    protocolTimeout: 180000,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'],
  });
  page = await browser.newPage();
  page.setDefaultTimeout(WAIT_MS);
  await page.setViewport({ width: 1280, height: 800 });
  const origin = new URL(ROOT).origin;
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => {
    if (!r.url().startsWith(origin) && !r.url().startsWith('data:') && !r.url().startsWith('blob:')) problems.push(`outside request: ${r.url()}`);
  });
  page.on('console', (m) => { if (/Content Security Policy|Refused to/.test(m.text())) problems.push(`console: ${m.text()}`); });
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (e) => console.error(`Refused to load: ${e.violatedDirective} ${e.blockedURI}`));
  });
});

test.after(async () => {
  if (browser) await browser.close();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
});

// ---- driving the page ----

/** Shows a view (a hash route) and waits until it is drawn with its charts, pictures and lists. */
async function show(hash) {
  await page.evaluate((h) => {
    const main = document.querySelector('main');
    if (main) main.removeAttribute('data-ready');
    if (location.hash === h) window.VC.render(); else location.hash = h;
  }, hash);
  await settle();
}

async function settle() {
  try {
    await page.waitForSelector('main[data-ready]');
    await page.waitForFunction(() => [...document.querySelectorAll('.chart')].every((c) => c.querySelector('canvas'))
      && [...document.querySelectorAll('.open, .media-list')].every((x) => x.dataset.loaded !== undefined)
      // Lazy pictures below the fold load when scrolled to.
      && [...document.images].every((i) => i.complete || (i.loading === 'lazy' && i.getBoundingClientRect().top > window.innerHeight)));
  } catch (e) {
    // Say what the page shows, so that a failure on a busy machine can be told from a fault.
    const state = await page.evaluate(() => `${location.hash} ${document.querySelector('#app').textContent.slice(0, 300)}`).catch(() => '?');
    throw new Error(`${e.message}; the page: ${state}`);
  }
}

async function shot(name) {
  // Passing notices would cover the view.
  await page.evaluate(() => { window.scrollTo(0, 0); document.querySelectorAll('.toast').forEach((t) => t.remove()); });
  await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
}

const text = (selector) => page.$eval(selector, (el) => el.textContent.trim());
const number = async (selector) => Number((await text(selector)).replace(/,/g, ''));

/** Waits until `probe` answers `want` (the server may still be writing). */
async function until(probe, want, what) {
  let got;
  for (const end = Date.now() + WAIT_MS; Date.now() < end;) {
    got = await probe();
    if (JSON.stringify(got) === JSON.stringify(want)) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  assert.deepEqual(got, want, what);
}

async function signIn(username, password) {
  await page.waitForSelector('#username');
  await page.$eval('#username', (el) => { el.value = ''; });
  await page.$eval('#password', (el) => { el.value = ''; });
  await page.type('#username', username);
  await page.type('#password', password);
  await page.click('#sign-in');
}

/**
 * Clicks a button that changes something (confirming when it asks first) and waits until the view
 * is drawn again with what changed.
 */
async function act(selector, { confirm = false } = {}) {
  // A notice left by an earlier change may lie over the button (notices sit at the bottom right).
  await page.$eval('main', (main) => { main.removeAttribute('data-ready'); document.querySelectorAll('.toast').forEach((t) => t.remove()); });
  await page.click(selector);
  if (confirm) {
    await page.waitForSelector('#confirm-ok');
    await page.click('#confirm-ok');
  }
  await settle();
}

// ---- the figures, straight from the database ----

async function funnelOf(packId) {
  return sql().one(`
    WITH p AS (
      SELECT COALESCE(d."completedPacks", '[]'::jsonb) ? $2 AS done,
             EXISTS (SELECT 1 FROM "SurveyAnswer" a WHERE a."productKey" = $1 AND a."packId" = $2 AND a."devId" = d."devId") AS seen,
             EXISTS (SELECT 1 FROM "SurveyAnswer" a WHERE a."productKey" = $1 AND a."packId" = $2 AND a."devId" = d."devId" AND a."answersJson" <> '{}') AS started
      FROM "Device" d WHERE d."productKey" = $1)
    SELECT count(*) FILTER (WHERE seen OR done)::int AS offered, count(*) FILTER (WHERE started)::int AS started,
           count(*) FILTER (WHERE started AND done)::int AS completed, count(*) FILTER (WHERE (seen OR done) AND NOT started)::int AS dismissed
    FROM p`, [TEST_PRODUCT, packId]);
}

async function answersTo(packId) {
  const rows = await sql().any('SELECT "devId", "answersJson" FROM "SurveyAnswer" WHERE "productKey" = $1 AND "packId" = $2', [TEST_PRODUCT, packId]);
  const out = new Map();
  for (const r of rows) {
    for (const [qid, a] of Object.entries(JSON.parse(r.answersJson))) {
      if (!Array.isArray(a) || a.length === 0) continue;
      if (!out.has(qid)) out.set(qid, new Map());
      out.get(qid).set(r.devId, a);
    }
  }
  return out;
}

// ---- the views ----

test('sign-in: the operator signs in on the page, and the session cookie stays out of the page\'s reach', async () => {
  await page.goto(`${ROOT}/console/`, { waitUntil: 'domcontentloaded' });
  await page.waitForSelector('#username');
  await shot('01-sign-in');
  await signIn('console-operator', 'not-the-password-at-all');
  await page.waitForFunction(() => /Invalid username/.test(document.querySelector('.login-card .notice.error').textContent));
  await signIn('console-operator', operatorPassword());
  await settle();
  const cookie = (await page.cookies()).find((c) => c.name === 'vld_console');
  assert.deepEqual([cookie.httpOnly, cookie.sameSite, cookie.path], [true, 'Strict', '/console']);
  assert.equal(await page.evaluate(() => document.cookie), '');
  await page.$eval('main', (main) => main.removeAttribute('data-ready'));
  await page.select('#product', TEST_PRODUCT);
  await settle();
});

test('survey results: the funnel, each question\'s respondents and the NPS are the stored figures', async () => {
  const packId = data.packs.full.objectId;
  await show(`#/results/${packId}`);
  const funnel = await funnelOf(packId);
  for (const [stat, want] of Object.entries(funnel)) assert.equal(await number(`[data-stat="${stat}"] .stat-value`), want, stat);
  const answers = await answersTo(packId);
  const shown = await page.$$eval('[data-question]', (cards) => cards.map((c) => [c.dataset.question, Number(c.querySelector('[data-respondents]').dataset.respondents)]));
  assert.ok(shown.length >= 15);
  for (const [qid, n] of shown) if (answers.has(qid)) assert.equal(n, answers.get(qid).size, qid);
  const npsCard = await page.$('[data-question] [data-nps]');
  const npsId = await npsCard.evaluate((el) => el.closest('[data-question]').dataset.question);
  const scores = [...answers.get(npsId).values()].map((a) => a[0]);
  const nps = Math.round(((scores.filter((x) => x >= 9).length - scores.filter((x) => x <= 6).length) * 100) / scores.length);
  assert.equal(Number(await npsCard.evaluate((el) => el.dataset.nps)), nps);
  await shot('02-results-survey-pack');
  await page.evaluate(() => document.querySelector('[data-kind="scale"]').scrollIntoView());
  await page.screenshot({ path: path.join(SHOTS, '03-results-questions.png') });

  // A filter chosen on the page narrows every figure.
  await page.$eval('main', (main) => main.removeAttribute('data-ready'));
  await page.select('#f-locale', 'de_DE');
  await settle();
  const de = await sql().one(`SELECT count(*)::int AS n FROM "Device" d WHERE d."productKey" = $1 AND d.locale = 'de_DE'
    AND (COALESCE(d."completedPacks", '[]'::jsonb) ? $2 OR EXISTS (SELECT 1 FROM "SurveyAnswer" a WHERE a."packId" = $2 AND a."devId" = d."devId"))`, [TEST_PRODUCT, packId]);
  assert.equal(await number('[data-stat="offered"] .stat-value'), de.n);

  // Open answers are searched on the server.
  await show(`#/results/${packId}`);
  const improve = await page.$$eval('[data-kind="open"]', (cards) => cards.find((c) => /improve first/.test(c.textContent)).dataset.question);
  await page.type(`[data-question="${improve}"] input.search`, 'hyperlink');
  await page.waitForFunction((q) => document.querySelector(`[data-question="${q}"] .open`).dataset.loaded === 'hyperlink', {}, improve);
  const matching = [...answers.get(improve).values()].filter((a) => /hyperlink/i.test(a.join(' '))).length;
  assert.equal(await text(`[data-question="${improve}"] .open-tools .hint`), `${matching.toLocaleString('en-GB')} matching`);
  assert.equal(await page.$$eval(`[data-question="${improve}"] ul.answers li`, (li) => li.length), Math.min(10, matching), 'a page of ten');

  await show(`#/results/${data.packs.catalogue.objectId}`);
  for (const [stat, want] of Object.entries(await funnelOf(data.packs.catalogue.objectId))) assert.equal(await number(`[data-stat="${stat}"] .stat-value`), want, stat);
  await shot('04-results-in-app-sheet');
});

function parseCsvRows(csv) {
  return csv.split('\r\n').filter(Boolean).slice(1).map((line) => line.split(',')[0]);
}

test('responses: one row per participant, and the CSV export downloads what the filters select', async () => {
  const packId = data.packs.full.objectId;
  await show(`#/responses/${packId}`);
  const { offered } = await funnelOf(packId);
  assert.match(await text('#responses-count'), new RegExp(`^${offered.toLocaleString('en-GB')} participants`));
  assert.equal(await page.$$eval('#responses tbody tr', (tr) => tr.length), Math.min(50, offered));
  const download = await page.$eval('#export-csv', async (a) => {
    const r = await fetch(a.href);
    return { disposition: r.headers.get('content-disposition'), body: await r.text() };
  });
  assert.match(download.disposition, /^attachment;/);
  const ids = await sql().any(`SELECT DISTINCT d."devId" FROM "Device" d WHERE d."productKey" = $1
    AND (COALESCE(d."completedPacks", '[]'::jsonb) ? $2 OR EXISTS (SELECT 1 FROM "SurveyAnswer" a WHERE a."packId" = $2 AND a."devId" = d."devId"))`, [TEST_PRODUCT, packId]);
  assert.deepEqual(parseCsvRows(download.body).sort(), ids.map((r) => r.devId).sort());
  await shot('05-responses');
});

test('participants: the list and one participant\'s sessions, answers and files', async () => {
  await show('#/participants');
  const { n } = await sql().one('SELECT count(*)::int AS n FROM "Device" WHERE "productKey" = $1', [TEST_PRODUCT]);
  assert.match(await text('#participants-count'), new RegExp(`^${n.toLocaleString('en-GB')} participant`));
  await shot('06-participants');
  const ann = data.devices[0].devId;
  await show(`#/participant/${ann}`);
  const sessions = await sql().one('SELECT count(*)::int AS n FROM "Session" WHERE "devId" = $1', [ann]);
  assert.equal(await page.$$eval('li.session', (li) => li.length), sessions.n);
  assert.equal(await page.$$eval('.gallery img', (img) => img.filter((i) => i.naturalWidth > 0).length), 1, 'the uploaded picture is shown');
  await shot('07-participant');
});

/** Moves between numbered screens, counted over every session's log in order: {"from>to": n}. */
async function movesOf() {
  const segments = await sql().any(`SELECT "sessionId", log FROM "SessionSegment" WHERE "productKey" = $1
    ORDER BY "sessionId", "startTs", "createdAt"`, [TEST_PRODUCT]);
  const moves = new Map();
  let last = null;
  for (const [i, g] of segments.entries()) {
    if (i === 0 || segments[i - 1].sessionId !== g.sessionId) last = null;
    for (const e of g.log) {
      const here = e.k === 'visit' && typeof e.viewId === 'number' ? e.viewId : null;
      if (last && last.viewId !== null && here !== null && here !== last.viewId) moves.set(`${last.viewId}>${here}`, (moves.get(`${last.viewId}>${here}`) || 0) + 1);
      last = { k: e.k, viewId: here };
    }
  }
  return moves;
}

test('screens: pictures, visits and the flow of moves as the session logs hold them; a file that is no picture shows a placeholder', async () => {
  // A stored screenshot whose bytes only start like a JPEG.
  const broken = await call('logScreenShot', { ...data.devices[0].base, viewName: `UnreadableScreen${Date.now().toString(36)}`, base64: JPEG.toString('base64') });
  assert.equal(broken.stored, true);
  await show('#/screens');
  const logs = await sql().any('SELECT log FROM "SessionSegment" WHERE "productKey" = $1', [TEST_PRODUCT]);
  const visits = new Map();
  for (const { log } of logs) for (const e of log) if (e.k === 'visit' && e.viewId) visits.set(e.viewId, (visits.get(e.viewId) || 0) + 1);
  const cards = await page.$$eval('[data-view-id]', (els) => els.map((el) => [Number(el.dataset.viewId), Number(el.querySelector('[data-visits]').dataset.visits)]));
  assert.ok(cards.length >= data.screens.length);
  for (const [viewId, n] of cards) assert.equal(n, visits.get(viewId) || 0, `view ${viewId}`);

  // The flow chart's bands are the most frequent moves, each with its stored count.
  const moves = await movesOf();
  const links = await page.$eval('#moves-chart', (el) => window.echarts.getInstanceByDom(el).getOption().series[0].links
    .map((l) => [`${l.source.replace('from:', '')}>${l.target.replace('to:', '')}`, l.value]));
  assert.equal(links.length, Math.min(15, moves.size));
  for (const [pair, n] of links) assert.equal(n, moves.get(pair), `move ${pair}`);
  const shown = new Set(links.map(([pair]) => pair));
  const fewestShown = Math.min(...links.map(([, n]) => n));
  for (const [pair, n] of moves) if (!shown.has(pair)) assert.ok(n <= fewestShown, `move ${pair} (${n}) is left out of the chart`);
  assert.deepEqual(await page.$$eval('#moves tbody tr td.num', (td) => td.map((x) => Number(x.textContent.replace(/,/g, '')))), links.map(([, n]) => n));
  await shot('08-screens');

  await page.$eval(`[data-view-id="${broken.viewId}"]`, (el) => el.scrollIntoView());
  await page.waitForSelector(`[data-view-id="${broken.viewId}"] .screen-pic .pic-missing`);
  assert.equal(await text(`[data-view-id="${broken.viewId}"] .pic-missing`), 'No picture');
  assert.deepEqual(await page.evaluate(() => [...document.images].filter((i) => i.complete && i.naturalWidth === 0).map((i) => i.src)), [], 'no broken-picture icon');
  await page.screenshot({ path: path.join(SHOTS, '08-screens-no-picture.png') });
});

test('intercepts and recordings: what participants sent back, as stored', async () => {
  await show('#/intercepts');
  const counts = await sql().any('SELECT "interceptId" AS id, count(*)::int AS n FROM "InterceptResult" WHERE "productKey" = $1 GROUP BY 1', [TEST_PRODUCT]);
  assert.ok(counts.length >= 2);
  for (const { id, n } of counts) assert.equal(await number(`[data-intercept="${id}"] .stat-value`), n, id);
  assert.equal(await page.$$eval('#intercept-results tbody tr', (tr) => tr.length), Math.min(500, counts.reduce((s, c) => s + c.n, 0)));
  await shot('09-intercepts');
  await show('#/recordings');
  const { n } = await sql().one('SELECT count(*)::int AS n FROM "Recording" WHERE "productKey" = $1', [TEST_PRODUCT]);
  assert.match(await text('.head-note'), new RegExp(`^${n.toLocaleString('en-GB')} recorded answer`));
  assert.equal(await page.$$eval('#recordings [data-recording]', (x) => x.length), Math.min(30, n));
  await shot('10-recordings');
});

test('forum: an operator hides and shows a post and deletes a comment on the page', async () => {
  const { ideas, spam, rude } = data.forum;
  await show(`#/forum/${ideas.objectId}`);
  const isPrivate = () => sql().one('SELECT "isPrivate" FROM "ForumPost" WHERE "objectId" = $1', [spam.objectId]).then((r) => r.isPrivate);
  await act(`[data-moderate="${spam.objectId}"] [data-action="hide"]`);
  await until(isPrivate, true, 'the post is hidden');
  assert.ok(await page.$(`[data-moderate="${spam.objectId}"] [data-action="show"]`));
  await shot('11-forum');
  await act(`[data-moderate="${spam.objectId}"] [data-action="show"]`);
  await until(isPrivate, false, 'the post is shown again');
  await act(`[data-moderate="${rude.objectId}"] [data-action="delete"]`, { confirm: true });
  await until(() => sql().one('SELECT "isDeleted", "commentText" FROM "ForumComment" WHERE "objectId" = $1', [rude.objectId]), { isDeleted: true, commentText: '' }, 'the comment is deleted');
});

test('tasks: an operator pauses and activates a pack on the page', async () => {
  const packId = data.packs.quick.objectId;
  const active = () => sql().one('SELECT active FROM "SurveyPack" WHERE "objectId" = $1', [packId]).then((r) => r.active);
  try {
    await show('#/tasks');
    await act(`button[data-task="${packId}"][data-action="pause"]`);
    await until(active, false, 'paused');
    await shot('12-tasks');
    await act(`button[data-task="${packId}"][data-action="activate"]`);
    await until(active, true, 'active again');
  } finally {
    await sql().none('UPDATE "SurveyPack" SET active = true WHERE "objectId" = $1', [packId]);
  }
});

test('tasks: an operator sets a pack\'s sample and cap and the cooldown on the page; a bad value is named and nothing stored', async () => {
  const packId = data.packs.quick.objectId;
  const stored = () => sql().one(`SELECT p."samplePercent" AS sample, p."responseCap" AS cap,
      (SELECT "taskCooldownDays" FROM "Product" WHERE "productKey" = $1) AS cooldown FROM "SurveyPack" p WHERE p."objectId" = $2`, [TEST_PRODUCT, packId]);
  const before = await stored();
  const field = (name) => `#packs tr[data-task="${packId}"] input[name="${name}"]`;
  const save = `button[data-task="${packId}"][data-action="limits"]`;
  const fill = async (selector, value) => {
    await page.$eval(selector, (el) => { el.value = ''; });
    await page.type(selector, value);
  };
  try {
    await show('#/tasks');
    const { n } = await sql().one(`SELECT count(*)::int AS n FROM "Device" WHERE "productKey" = $1 AND "completedPacks" @> jsonb_build_array($2::text)`, [TEST_PRODUCT, packId]);
    assert.equal(await number(`#packs tr[data-task="${packId}"] .cap-count`), n, 'completed responses towards the cap');
    await fill(field('responseCap'), '0');
    await page.evaluate(() => document.querySelectorAll('.toast').forEach((t) => t.remove()));
    await page.click(save);
    await page.waitForSelector('#pack-limits-result [role="alert"]');
    assert.match(await text('#pack-limits-result'), /^"responseCap" must be empty \(no cap\) or a whole number/);
    assert.deepEqual(await stored(), before, 'nothing stored');

    await fill(field('samplePercent'), '25.5');
    await fill(field('responseCap'), String(n + 40));
    await act(save);
    await fill('#cooldown-days', '7');
    await act('#cooldown-save');
    await until(stored, { sample: 25.5, cap: n + 40, cooldown: 7 }, 'stored as entered');
    assert.deepEqual(await Promise.all([field('samplePercent'), field('responseCap'), '#cooldown-days'].map((x) => page.$eval(x, (el) => el.value))),
      ['25.5', String(n + 40), '7'], 'the page shows what is stored');
    await shot('17-task-limits');
  } finally {
    await sql().none('UPDATE "SurveyPack" SET "samplePercent" = $2, "responseCap" = $3 WHERE "objectId" = $1', [packId, before.sample, before.cap]);
    await sql().none('UPDATE "Product" SET "taskCooldownDays" = $2 WHERE "productKey" = $1', [TEST_PRODUCT, before.cooldown]);
  }
});

test('pack import: an operator imports a file on the Tasks page; a file with errors shows each one and stores nothing', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vld-pack-'));
  const packs = () => sql().one('SELECT count(*)::int AS n FROM "SurveyPack" WHERE "productKey" = $1', [TEST_PRODUCT]).then((r) => r.n);
  try {
    const bad = packFileOf(content.packs[2]);
    bad.title = ' ';
    bad.sections[0].questions[0].rangeRule.labels.pop();
    fs.writeFileSync(path.join(dir, 'catalogue-draft.json'), JSON.stringify(bad, null, 2));
    const title = `Catalogue check ${Date.now().toString(36)}`;
    fs.writeFileSync(path.join(dir, 'catalogue.json'), JSON.stringify({ ...packFileOf(content.packs[2]), title }, null, 2));

    await show('#/tasks');
    const before = await packs();
    await (await page.$('#pack-file')).uploadFile(path.join(dir, 'catalogue-draft.json'));
    await page.click('#pack-import');
    await page.waitForSelector('#import-errors li');
    assert.deepEqual(await page.$$eval('#import-errors li', (li) => li.map((x) => x.textContent)),
      ['title: must not be empty', 'sections[0].questions[0].rangeRule.labels: must have one label per point of the scale (5)']);
    assert.equal(await packs(), before, 'nothing stored');
    await page.evaluate(() => { document.querySelector('.import-form').scrollIntoView({ block: 'center' }); document.querySelectorAll('.toast').forEach((t) => t.remove()); });
    await page.screenshot({ path: path.join(SHOTS, '16-pack-import-errors.png') });

    await (await page.$('#pack-file')).uploadFile(path.join(dir, 'catalogue.json'));
    await act('#pack-import');
    const stored = await sql().one(`SELECT p."objectId" AS id, p.active, (SELECT count(*)::int FROM "SurveySection" s WHERE s."packId" = p."objectId") AS sections
      FROM "SurveyPack" p WHERE p."productKey" = $1 AND p.title = $2`, [TEST_PRODUCT, title]);
    assert.equal(stored.active, false, 'imported paused');
    const row = await page.$$eval(`#packs tr[data-task="${stored.id}"] td`, (td) => td.map((x) => x.textContent.trim()));
    assert.deepEqual([row[0], row[3], Number(row[4])], [title, 'paused', stored.sections]);
    assert.ok(await page.$(`button[data-task="${stored.id}"][data-action="activate"]`), 'an operator activates it from here');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('erasure: an operator erases a participant after confirming, and the database holds nothing of it', async () => {
  const gone = data.devices[3].devId;
  await show(`#/participant/${gone}`);
  await act('#participant-erase', { confirm: true });
  const left = () => sql().one(`SELECT (SELECT count(*) FROM "Device" WHERE "devId" = $1) + (SELECT count(*) FROM "SurveyAnswer" WHERE "devId" = $1)
    + (SELECT count(*) FROM "Session" WHERE "devId" = $1) + (SELECT count(*) FROM "Upload" WHERE "devId" = $1)
    + (SELECT count(*) FROM vld_media WHERE dev_id = $1) AS n`, [gone]).then((r) => Number(r.n));
  await until(left, 0, 'nothing of the device is left');
  assert.match(await page.evaluate(() => location.hash), /^#\/participants/);
});

test('team and audit: an operator adds a researcher, who then reads but is refused every change', async () => {
  await show('#/team');
  const name = `reader-${Date.now().toString(36)}`;
  await page.type('#member-name', name);
  await page.select('#member-role', 'researcher');
  await page.click('form.inline-form button[type="submit"]');
  await page.waitForSelector('#member-password');
  const password = await text('#member-password');
  await page.waitForFunction((who) => [...document.querySelectorAll('#team tbody tr td:first-child')].some((td) => td.textContent === who), {}, name);
  await shot('13-team');
  await show('#/audit');
  const audit = await text('#audit tbody');
  assert.match(audit, new RegExp(`participant\\.erase.*${data.devices[3].devId}`));
  assert.match(audit, new RegExp(`team\\.add.*${name}`));
  await shot('14-audit');

  await page.click('#sign-out');
  await signIn(name, password);
  await settle();
  const nav = await page.$$eval('.nav a[data-view]', (a) => a.map((x) => x.dataset.view));
  assert.ok(!nav.includes('team') && !nav.includes('audit'));
  const victim = data.devices[4].devId;
  await show(`#/participant/${victim}`);
  assert.equal(await page.$('#participant-erase'), null);
  await shot('15-researcher-participant');
  await show(`#/forum/${data.forum.ideas.objectId}`);
  assert.equal(await page.$('[data-moderate]'), null);
  await show('#/tasks');
  assert.equal(await page.$('button[data-task]'), null);
  assert.equal(await page.$('#packs input, #cooldown-form'), null);
  assert.equal(await page.$eval(`#packs tr[data-task="${data.packs.quick.objectId}"] td[data-sample]`, (td) => td.textContent), '100 %');
  // Forcing it from the page is refused by the server.
  const forced = await page.evaluate(async (devId, product) => {
    const r = await fetch(`/console/api/participants/${devId}/erase`, {
      method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Console-CSRF': window.VC.state.me.csrf }, body: JSON.stringify({ product, confirm: devId }),
    });
    return r.status;
  }, victim, TEST_PRODUCT);
  assert.equal(forced, 403);
  assert.equal((await sql().one('SELECT count(*)::int AS n FROM "Device" WHERE "devId" = $1', [victim])).n, 1);
});

test('nothing was loaded from elsewhere, refused by the page\'s policy, or failed in the page', () => {
  assert.deepEqual(problems, []);
});
