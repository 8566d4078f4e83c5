'use strict';
// A pack as the console reads it: sections in their order and the questions they show, each
// with the kind of card it gets and the codes its answers take in exports. The shapes of the
// answers are the SDK's: an array per question (choice texts, picture ids, a number, a label,
// {prefix, value} pairs, a birth month in seconds, {city, state, country}, upload ids, or
// [transcription, recording id, seconds] for a recorded answer).
const config = require('../config');
const db = require('../cloud/lib/db');
const { fail } = require('./http');

const KINDS = {
  multipleChoice: 'choice', ABtesting: 'choice', likert: 'likert', grid: 'grid', range: 'scale',
  star: 'rating', smiley: 'rating', reviewStar: 'rating', rankOrder: 'rank', imageRankOrder: 'rank',
  fillBlank: 'sum', age: 'age', location: 'place', openEnd: 'open', imageUpload: 'upload', voice: 'recording', video: 'recording',
};
const NOT_ASKED = new Set(['info', 'intro', 'outro']);

const obj = (x) => (x && typeof x === 'object' && !Array.isArray(x) ? x : {});
const list = (x) => (Array.isArray(x) ? x : []);
const str = (x) => (typeof x === 'string' ? x : x === undefined || x === null ? '' : String(x));

/** Survey content links to this server's public files; the console loads them from its own origin. */
function localUrl(url) {
  const text = str(url).split('{PUBLIC}').join('');
  if (text.startsWith('/public/')) return text;
  if (text.startsWith(`${config.publicUrl}/public/`)) return text.slice(config.publicUrl.length);
  return null;
}

function numbers(from, count) {
  return Array.from({ length: Math.max(0, Math.min(count, 101)) }, (_, i) => from + i);
}

function questionModel(id, content, images) {
  const type = str(content.questionType);
  const kind = KINDS[type] || (NOT_ASKED.has(type) ? null : 'open');
  const q = { id, type, kind, text: str(content.text) };
  const picture = (assetId, i) => ({ value: assetId, label: `Picture ${String.fromCharCode(65 + (i % 26))}`, image: images.get(assetId) || null });
  if (type === 'multipleChoice') {
    const rule = obj(content.multipleChoiceRule);
    q.choices = list(content.choices).map((c) => {
      const label = typeof c === 'string' ? c : str(obj(c).text);
      return { value: label, label, image: typeof c === 'object' && c ? images.get(c.image) || null : null };
    });
    q.multiple = !!rule.allowMultipleSelection;
    if (rule.noneOfAbove) q.none = str(rule.noneOfAbove);
    q.other = !!rule.allowLastTextEntry;
  } else if (type === 'ABtesting') {
    q.choices = list(content.ABTestingAssets).map(picture);
    q.multiple = !!obj(content.ABTestingRule).allowMultipleSelection;
  } else if (type === 'imageRankOrder') {
    q.choices = list(content.choices).length ? list(content.choices).map(picture) : list(content.ABTestingAssets).map(picture);
  } else if (type === 'rankOrder') {
    q.choices = list(content.choices).map((c) => ({ value: str(c), label: str(c) }));
  } else if (type === 'likert' || type === 'grid') {
    const rule = obj(type === 'grid' ? content.gridRule : content.rangeRule);
    q.labels = list(rule.labels).map(str);
  } else if (kind === 'scale' || kind === 'rating') {
    const rule = obj(content.rangeRule);
    const zero = !!rule.isZeroScale;
    const scale = Number.isInteger(rule.scale) && rule.scale > 0 ? rule.scale : (kind === 'scale' ? 10 : 5);
    q.values = zero ? numbers(0, scale) : numbers(1, scale);
    q.labels = list(rule.labels).map(str);
    // A 0–10 scale is a recommendation question: its NPS is shown.
    q.nps = zero && scale === 11;
  } else if (type === 'fillBlank') {
    const rule = obj(content.fillBlankRule);
    q.prefixes = list(rule.prefixes).map(str);
    if (typeof rule.totalNumber === 'number') q.total = rule.totalNumber;
  }
  return q;
}

/**
 * The pack (of the product) with its sections and questions in the order a respondent meets
 * them; the rows of a grid form one group. A question shown in several sections is listed once.
 */
async function loadPack(productKey, packId) {
  const c = db.connection();
  const pack = await c.oneOrNone(`SELECT "objectId" AS id, title, "packType" AS "packType", COALESCE(role, 'task') AS role,
      COALESCE(active, false) AS active, "promtView" AS target, expiration
    FROM "SurveyPack" WHERE "productKey" = $1 AND "objectId" = $2`, [productKey, packId]);
  if (!pack) fail(404, 'unknown survey pack');
  const [sections, questionRows, imageRows] = await Promise.all([
    c.any('SELECT "objectId" AS id, title, "sectionLayout" AS layout FROM "SurveySection" WHERE "packId" = $1 ORDER BY "order", "createdAt"', [packId]),
    c.any('SELECT "objectId" AS id, "contentJson" AS content FROM "SurveyQuestions" WHERE "packId" = $1', [packId]),
    c.any('SELECT "objectId" AS id, url FROM "SurveyImageAssets" WHERE "packId" = $1', [packId]),
  ]);
  const images = new Map(imageRows.map((r) => [r.id, localUrl(r.url)]));
  const content = new Map(questionRows.map((r) => {
    let parsed = {};
    try { parsed = obj(JSON.parse(r.content || '{}')); } catch (e) { /* content stored by an operator tool */ }
    return [r.id, parsed];
  }));
  const questions = [];
  const seen = new Set();
  const add = (qid, section, group) => {
    if (typeof qid !== 'string' || !content.has(qid) || seen.has(qid)) return;
    seen.add(qid);
    const q = questionModel(qid, content.get(qid), images);
    if (!q.kind) return;
    Object.assign(q, { sectionId: section.id, sectionTitle: section.title || '' }, group ? { group } : {});
    questions.push(q);
  };
  for (const s of sections) {
    for (const entry of list(s.layout)) {
      const e = obj(entry);
      if (typeof e.question === 'string') add(e.question, s);
      else if (Array.isArray(e.grids)) {
        const group = e.grids.filter((g) => typeof g === 'string').join('+');
        for (const g of e.grids) add(g, s, group);
      }
    }
  }
  pack.target = obj(pack.target).iOS || null;
  return { pack, sections: sections.map((s) => ({ id: s.id, title: s.title || '' })), questions };
}

// ---- codes (exports) ----

function birthMonth(seconds) {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || Math.abs(seconds) > 5e9) return '';
  // The SDK sends local midnight of the month's first day; 14 hours on is that day in UTC anywhere.
  const d = new Date((seconds + 14 * 3600) * 1000);
  return `${d.getUTCFullYear()}-${String(d.getUTCMonth() + 1).padStart(2, '0')}`;
}

function placeText(x) {
  if (typeof x === 'string') return x;
  const o = obj(x);
  return [o.city, o.state, o.country].filter((p) => typeof p === 'string' && p).join(', ');
}

function plainText(x) {
  if (typeof x === 'string') return x;
  if (typeof x === 'number' || typeof x === 'boolean') return String(x);
  return x === null || x === undefined ? '' : JSON.stringify(x);
}

/** Export columns: one per question (grid rows each one), plus the typed "other" text where a question takes one. */
function columns(questions) {
  const out = [];
  let n = 0;
  let lastGroup = null;
  let row = 0;
  for (const q of questions) {
    if (q.group && q.group === lastGroup) row += 1;
    else { n += 1; row = q.group ? 1 : 0; }
    lastGroup = q.group || null;
    const name = row ? `Q${n}_${row}` : `Q${n}`;
    out.push({ name, question: q, part: 'answer' });
    if (q.kind === 'choice' && q.other) out.push({ name: `${name}_other`, question: q, part: 'other' });
  }
  return out;
}

/** What the codes of a column mean, for the codebook. */
function codesOf(col) {
  const q = col.question;
  if (col.part === 'other') return 'text typed as "other"';
  const listCodes = (items) => items.map((c, i) => `${i + 1}=${c.label}`);
  switch (q.kind) {
    case 'choice': {
      const codes = listCodes(q.choices);
      if (q.none !== undefined) codes.push(`${q.choices.length + 1}=${q.none}`);
      if (q.other) codes.push(`${q.choices.length + 2}=other (text in ${col.name}_other)`);
      return (q.multiple ? 'codes of the chosen answers, ";" between: ' : '') + codes.join('; ');
    }
    case 'likert': case 'grid': return listCodes(q.labels.map((l) => ({ label: l }))).join('; ');
    case 'scale': case 'rating': return `${q.values[0]}–${q.values[q.values.length - 1]}${q.labels.length ? ` (${q.labels.join(' … ')})` : ''}`;
    case 'rank': return `codes in rank order, first ranked first, ";" between: ${listCodes(q.choices).join('; ')}`;
    case 'sum': return `values in this order, ";" between: ${q.prefixes.join('; ')}${q.total !== undefined ? ` (total ${q.total})` : ''}`;
    case 'age': return 'month of birth (YYYY-MM)';
    case 'place': return 'city, state, country';
    case 'upload': return 'upload ids, ";" between (files in the JSON export)';
    case 'recording': return 'transcription';
    default: return 'text; several entries separated by " | "';
  }
}

/** One participant's answer to a column, coded. */
function codeOf(col, answer) {
  const q = col.question;
  if (!Array.isArray(answer) || answer.length === 0) return '';
  const codeIn = (items, value) => {
    const i = items.findIndex((c) => c.value === value);
    return i < 0 ? null : i + 1;
  };
  switch (q.kind) {
    case 'choice': {
      const known = (v) => codeIn(q.choices, v) !== null || (q.none !== undefined && v === q.none);
      if (col.part === 'other') return answer.filter((v) => !known(v)).map(plainText).join(' | ');
      const codes = [];
      for (const v of answer) {
        const c = codeIn(q.choices, v);
        if (c !== null) codes.push(c);
        else if (q.none !== undefined && v === q.none) codes.push(q.choices.length + 1);
        else if (q.other) codes.push(q.choices.length + 2);
      }
      return [...new Set(codes)].sort((a, b) => a - b).join(';');
    }
    case 'likert': case 'grid': {
      const i = q.labels.indexOf(answer[0]);
      return i < 0 ? '' : String(i + 1);
    }
    case 'scale': case 'rating': return typeof answer[0] === 'number' ? String(answer[0]) : '';
    case 'rank': return answer.map((v) => codeIn(q.choices, v)).filter((c) => c !== null).join(';');
    case 'sum': {
      const byPrefix = new Map(answer.filter((x) => x && typeof x === 'object').map((x) => [x.prefix, x.value]));
      return q.prefixes.map((p) => (byPrefix.has(p) ? plainText(byPrefix.get(p)) : '')).join(';');
    }
    case 'age': return birthMonth(answer[0]);
    case 'place': return placeText(answer[0]);
    case 'upload': return answer.map(plainText).join(';');
    case 'recording': return plainText(answer[0]);
    default: return answer.map(plainText).filter((t) => t !== '').join(' | ');
  }
}

/** An answer as a person reads it: labels rather than codes. */
function displayOf(q, answer) {
  if (!Array.isArray(answer) || answer.length === 0) return '';
  const labelOf = (v) => ((q.choices || []).find((ch) => ch.value === v) || { label: plainText(v) }).label;
  switch (q.kind) {
    case 'choice': return answer.map(labelOf).join(', ');
    case 'rank': return answer.map(labelOf).join(' > ');
    case 'upload': return `${answer.length} file${answer.length === 1 ? '' : 's'}`;
    case 'sum': return answer.filter((x) => x && typeof x === 'object').map((x) => `${plainText(x.prefix)}: ${plainText(x.value)}`).join(', ');
    case 'likert': case 'grid': case 'open': return answer.map(plainText).filter((t) => t !== '').join(' | ');
    default: return codeOf({ question: q, part: 'answer' }, answer);
  }
}

module.exports = { loadPack, columns, codesOf, codeOf, displayOf, placeText, plainText, birthMonth, localUrl };
