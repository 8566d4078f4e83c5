'use strict';
// Pictures of every view of the research console as an operator sees it, at three window sizes:
// node tools/console-pictures.js <folder> [product key]
// Signs in as the first operator (its password from the state folder), walks the views of the
// product (the first one the console lists when none is named) and saves <size>-<view>.png.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const CHROMIUM = '/usr/bin/chromium';
const SIZES = [[1280, 800], [1920, 1080], [820, 1180]];
const WAIT_MS = 60000;

const [folder, product] = process.argv.slice(2);
if (!folder) {
  console.error('usage: node tools/console-pictures.js <folder> [product key]');
  process.exit(2);
}
const state = process.env.VLD_BACKEND_STATE || '/var/lib/vld-backend';
const origin = `http://127.0.0.1:${process.env.VLD_BACKEND_PORT || 1337}`;

async function settle(page) {
  await page.waitForSelector('main[data-ready]');
  await page.waitForFunction(() => [...document.querySelectorAll('.chart')].every((c) => c.querySelector('canvas'))
    && [...document.querySelectorAll('.open, .media-list')].every((x) => x.dataset.loaded !== undefined)
    && [...document.images].every((i) => i.complete || (i.loading === 'lazy' && i.getBoundingClientRect().top > window.innerHeight)));
}

async function show(page, hash) {
  await page.evaluate((h) => {
    document.querySelector('main')?.removeAttribute('data-ready');
    if (location.hash === h) window.VC.render(); else location.hash = h;
  }, hash);
  await settle(page);
}

/** The first link of the view on screen that leads to one item (a participant). */
const firstLink = (page, prefix) => page.evaluate((p) => document.querySelector(`main a[href^="${p}"]`)?.getAttribute('href') || null, prefix);

async function picturesAt(page, [width, height]) {
  await page.setViewport({ width, height });
  const shots = [];
  const shot = async (name) => {
    await page.evaluate(() => window.scrollTo(0, 0));
    const file = path.join(folder, `${width}x${height}-${name}.png`);
    await page.screenshot({ path: file });
    shots.push(file);
  };
  for (const view of ['results', 'responses', 'participants']) {
    await show(page, `#/${view}`);
    await shot(view);
  }
  const participant = await firstLink(page, '#/participant/');
  if (participant) {
    await show(page, participant);
    await shot('participant');
  }
  for (const view of ['screens', 'intercepts', 'recordings', 'forum', 'tasks', 'team', 'audit']) {
    await show(page, `#/${view}`);
    await shot(view);
  }
  return shots;
}

async function main() {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: install the Debian package "chromium"`);
  const password = fs.readFileSync(path.join(state, 'console-operator.password'), 'utf8').trim();
  fs.mkdirSync(folder, { recursive: true });
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vld-console-pictures-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-dev-shm-usage'],
  });
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(WAIT_MS);
    if (product) await page.evaluateOnNewDocument((key) => localStorage.setItem('vc-product', key), product);
    await page.goto(`${origin}/console/`);
    await page.waitForSelector('#username');
    await page.type('#username', 'console-operator');
    await page.type('#password', password);
    await page.click('#sign-in');
    await settle(page);
    let count = 0;
    for (const size of SIZES) count += (await picturesAt(page, size)).length;
    console.log(`console: ${count} pictures in ${folder}`);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`console pictures: ${e.message}`);
  process.exit(1);
});
