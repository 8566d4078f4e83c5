'use strict';
// Writes the reference backend's seed packs as the replies the SDK receives, one file per
// full-survey section ("getFullSurveySections") and one per in-app pack ("getInAppSurveySections"):
//   node seed_corpus.js <backend seed content.js> <output folder>
const fs = require('fs');
const path = require('path');

const [seedFile, outDir] = process.argv.slice(2);
if (!seedFile || !outDir) {
  console.error('usage: node seed_corpus.js <content.js> <output folder>');
  process.exit(2);
}
const { packs } = require(path.resolve(seedFile));

// "@key" references become object ids, "{PUBLIC}" the server's address, as when content is served.
const idOf = (key) => `${key.replace(/[^A-Za-z0-9]/g, '')}Id`.slice(0, 32);
function resolve(value) {
  if (typeof value === 'string') {
    if (value.startsWith('@')) return idOf(value.slice(1));
    return value.split('{PUBLIC}').join('http://127.0.0.1:1337');
  }
  if (Array.isArray(value)) return value.map(resolve);
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, resolve(v)]));
  return value;
}

function sectionReply(pack, section) {
  const { key, ...fields } = section;
  const reply = { section: { objectId: idOf(key), ...resolve(fields) } };
  reply.questions = (pack.questions || []).map((q) => ({ ...resolve(q.content), objectId: idOf(q.key), className: 'SurveyQuestions' }));
  reply.assets = (pack.assets || []).map((a) => ({ ...resolve(a.content), objectId: idOf(a.key), className: 'SurveyAssets' }));
  reply.ABTestingAsset = (pack.images || []).map((i) => ({ objectId: idOf(i.key), url: resolve(i.url), className: 'SurveyImageAssets' }));
  return reply;
}

fs.mkdirSync(outDir, { recursive: true });
let written = 0;
for (const pack of packs) {
  if (pack.packType === 'inapp') {
    const sections = pack.sections.map((s) => {
      const { questions, section } = sectionReply(pack, s);
      return { section, questions };
    });
    fs.writeFileSync(path.join(outDir, `seed-${pack.key}.json`), JSON.stringify({ sections }, null, 2));
    written += 1;
  } else {
    for (const section of pack.sections) {
      fs.writeFileSync(path.join(outDir, `seed-${pack.key}-${section.key}.json`), JSON.stringify(sectionReply(pack, section), null, 2));
      written += 1;
    }
  }
}
console.log(`seed corpus: ${written} replies in ${outDir}`);
