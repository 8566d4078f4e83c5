'use strict';
// An operator imports a survey pack from a file (see packfile.js for its shape). The file is
// checked whole before anything is stored; the pack and all its content are then stored in one
// transaction, paused, so that it reaches devices only once an operator activates it on Tasks.
const db = require('../cloud/lib/db');
const { fail, route } = require('./http');
const { productOf } = require('./catalogue');
const { audit } = require('./auth');
const packfile = require('./packfile');
const content = require('../cloud/seed/content');

const MAX_FILE_CHARS = 1024 * 1024;

/** The file's text, parsed; a file that is not JSON is named by where it stops being JSON. */
function parsedFile(body) {
  const raw = body && body.file;
  if (typeof raw !== 'string' || raw.trim() === '') fail(400, '"file" is required: the text of the pack file');
  if (raw.length > MAX_FILE_CHARS) fail(413, `the file is larger than ${MAX_FILE_CHARS / 1024 / 1024} MB`);
  try {
    return JSON.parse(raw);
  } catch (e) {
    throw Object.assign(new Error('the file has errors'), { errors: [{ path: '(file)', message: `is not JSON: ${e.message}` }] });
  }
}

async function store(t, productKey, pack) {
  const { next } = await t.one('SELECT COALESCE(max("order"), 0) + 1 AS next FROM "SurveyPack" WHERE "productKey" = $1', [productKey]);
  const packId = await db.insert(t, 'SurveyPack', {
    productKey, packType: pack.packType, title: pack.title, order: Number(next), role: 'task', active: false,
    isRequired: pack.isRequired, promtView: pack.promtView, audience: {}, samplePercent: 100,
  });
  const ids = { section: new Map(), question: new Map(), asset: new Map(), image: new Map() };
  const to = (kind, name) => ids[kind].get(name);
  // Every object gets its id first; content that names others is written once all ids are known.
  for (const [order, s] of pack.sections.entries()) {
    ids.section.set(s.name, await db.insert(t, 'SurveySection', { productKey, packId, order, title: '', sectionLayout: [] }));
    for (const x of s.images) if (!ids.image.has(x.name)) ids.image.set(x.name, await db.insert(t, 'SurveyImageAssets', { productKey, packId, url: x.url }));
    for (const a of s.assets) {
      if (!ids.asset.has(a.name)) ids.asset.set(a.name, await db.insert(t, 'SurveyAssets', { productKey, packId, contentJson: JSON.stringify(a.content) }));
    }
    for (const q of s.questions) if (!ids.question.has(q.name)) ids.question.set(q.name, await db.insert(t, 'SurveyQuestions', { productKey, packId, contentJson: '{}' }));
  }
  const written = new Set();
  let questions = 0;
  for (const s of pack.sections) {
    const f = s.fields;
    await db.update(t, 'SurveySection', to('section', s.name), {
      title: f.title || '', desc: f.desc || '', sectionLayout: packfile.renamedLayout(f.sectionLayout, to),
      nextSectionId: f.nextSectionId === undefined ? undefined : f.nextSectionId === packfile.FINISH ? packfile.FINISH : to('section', f.nextSectionId),
      attachedImageURL: f.attachedImageURL, attachedImageSize: f.attachedImageSize, attachedVideoURL: f.attachedVideoURL,
    });
    for (const q of s.questions) {
      if (written.has(q.name)) continue;
      written.add(q.name);
      questions += 1;
      await db.update(t, 'SurveyQuestions', to('question', q.name), { contentJson: JSON.stringify(packfile.renamed(q.content, to)) });
    }
  }
  return { packId, questions };
}

/** POST /packs/import {product, file}: 200 with the new pack, or 400 with every error of the file. */
const importPack = route(async (req, res) => {
  const product = await productOf(req, req.body);
  let checked;
  try {
    checked = packfile.check(parsedFile(req.body));
  } catch (e) {
    if (!e.errors) throw e;
    checked = { errors: e.errors };
  }
  if (checked.errors.length) {
    res.status(400).json({
      error: `the file has ${checked.errors.length === 1 ? 'an error' : `${checked.errors.length} errors`}; nothing was imported`,
      errors: checked.errors.map((x) => `${x.path}: ${x.message}`),
    });
    return;
  }
  const { pack } = checked;
  const { packId, questions } = await db.tx((t) => store(t, product.key, pack));
  await audit(req.who, 'pack.import', product.key, packId, { title: pack.title, packType: pack.packType, sections: pack.sections.length, questions });
  res.json({ id: packId, title: pack.title, packType: pack.packType, active: false, sections: pack.sections.length, questions });
});

/** A file to start from: the seeded survey pack, which uses every question type. */
const example = route(async (req, res) => {
  res.setHeader('Content-Type', 'application/json; charset=utf-8');
  res.setHeader('Content-Disposition', 'attachment; filename="survey-pack-example.json"');
  res.end(`${JSON.stringify(packfile.fromSeed(content.packs.find((p) => p.key === 'full')), null, 2)}\n`);
});

module.exports = { importPack, example, MAX_FILE_CHARS };
