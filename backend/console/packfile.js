'use strict';
// A survey pack file: the pack as the SDK reads it, so that content written or exported once can be
// imported into any product. The file is the pack's entry (title, packType, promtView, isRequired)
// and its sections, each in the shape getFullSurveySections answers:
//   {"section": {objectId, title, desc, sectionLayout, nextSectionId, ...},
//    "questions": [{objectId, questionType, text, ...}], "assets": [...], "ABTestingAsset": [{objectId, url}]}
// Object ids in a file are its own names: the import gives every object a new id and rewrites the
// references (layouts, branching, pictures) to them. Everything is checked before anything is
// stored, and every error names its place in the file, so that one upload shows all that is wrong.

const FINISH = 'FINISH';
const NAME_RE = /^[A-Za-z0-9_-]{1,64}$/;
const MAX_SECTIONS = 50;
const MAX_QUESTIONS = 500;
const MAX_CHOICES = 100;
const MAX_ERRORS = 50;

const RANGE_TYPES = ['range', 'likert', 'smiley', 'star', 'reviewStar'];
const CHOICE_TYPES = ['multipleChoice', 'rankOrder'];
const TYPES = [
  'multipleChoice', 'ABtesting', 'range', 'likert', 'smiley', 'star', 'reviewStar', 'rankOrder', 'imageRankOrder',
  'grid', 'fillBlank', 'openEnd', 'age', 'location', 'imageUpload', 'voice', 'video', 'info', 'intro', 'outro',
];
// The rule object each type reads; a rule on another type would be ignored by the SDK, which is
// never what the author meant.
const RULE_OF = {
  multipleChoice: 'multipleChoiceRule', ABtesting: 'ABTestingRule', rankOrder: 'rankOrderRule', imageRankOrder: 'rankOrderRule',
  grid: 'gridRule', fillBlank: 'fillBlankRule', openEnd: 'openEndRule', voice: 'recordingRule', video: 'recordingRule',
  ...Object.fromEntries(RANGE_TYPES.map((t) => [t, 'rangeRule'])),
};
const RULES = [...new Set(Object.values(RULE_OF))];

const PACK_KEYS = ['title', 'packType', 'promtView', 'isRequired', 'sections', 'objectId', 'sectionCount', 'questionCount'];
const ENTRY_KEYS = ['section', 'questions', 'assets', 'ABTestingAsset'];
const SECTION_KEYS = ['objectId', 'title', 'desc', 'sectionLayout', 'nextSectionId', 'attachedImageURL', 'attachedImageSize', 'attachedVideoURL', 'className'];
const ASSET_KEYS = ['objectId', 'desc', 'attachedImageURL', 'attachedImageSize', 'attachedVideoURL', 'className'];
const IMAGE_KEYS = ['objectId', 'url', 'className'];

const isObject = (x) => x !== null && typeof x === 'object' && !Array.isArray(x);
const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k) && o[k] !== undefined && o[k] !== null;
const deepEqual = (a, b) => JSON.stringify(a) === JSON.stringify(b);

/** Collects errors by place: `sections[2].questions[0].choices: must be a non-empty array`. */
class Errors {
  constructor() { this.list = []; }

  add(place, message) {
    if (this.list.length < MAX_ERRORS) this.list.push({ path: place, message });
  }
}

const at = (base, key) => (typeof key === 'number' ? `${base}[${key}]` : base ? `${base}.${key}` : key);

function text(e, o, key, place, { required = false, max = 2000, empty = !required } = {}) {
  if (!has(o, key)) {
    if (required) e.add(at(place, key), 'is required');
    return;
  }
  const v = o[key];
  if (typeof v !== 'string') e.add(at(place, key), 'must be text');
  else if (!empty && v.trim() === '') e.add(at(place, key), 'must not be empty');
  else if (v.length > max) e.add(at(place, key), `is longer than ${max} characters`);
}

function flag(e, o, key, place) {
  if (has(o, key) && typeof o[key] !== 'boolean') e.add(at(place, key), 'must be true or false');
}

function whole(e, o, key, place, { min = 0, max = 1000, required = false } = {}) {
  if (!has(o, key)) {
    if (required) e.add(at(place, key), 'is required');
    return;
  }
  if (!Number.isInteger(o[key]) || o[key] < min || o[key] > max) e.add(at(place, key), `must be a whole number from ${min} to ${max}`);
}

/** A non-empty array of distinct non-empty texts; answers to it, from the SDK, are these texts. */
function texts(e, o, key, place, { required = true, max = MAX_CHOICES } = {}) {
  if (!has(o, key)) {
    if (required) e.add(at(place, key), 'must be a non-empty array');
    return null;
  }
  const list = o[key];
  if (!Array.isArray(list) || list.length === 0) {
    e.add(at(place, key), 'must be a non-empty array');
    return null;
  }
  if (list.length > max) e.add(at(place, key), `has more than ${max} entries`);
  const seen = new Set();
  list.forEach((x, i) => {
    if (typeof x !== 'string' || x.trim() === '' || x.length > 500) e.add(at(at(place, key), i), 'must be a non-empty text of at most 500 characters');
    else if (seen.has(x)) e.add(at(at(place, key), i), `repeats "${x}"`);
    else seen.add(x);
  });
  return list;
}

// Links in content are shown by devices: web addresses, or files of this server's public folder.
function url(e, o, key, place) {
  if (!has(o, key)) return;
  const v = o[key];
  const ok = typeof v === 'string' && v.length <= 2048 && (/^\{PUBLIC\}\/public\/[\w.-]+$/.test(v) || (() => {
    try { return ['http:', 'https:'].includes(new URL(v).protocol); } catch (err) { return false; }
  })());
  if (!ok) e.add(at(place, key), 'must be an http(s) address or {PUBLIC}/public/<file>');
}

function size(e, o, key, place) {
  if (!has(o, key)) return;
  const v = o[key];
  if (!Array.isArray(v) || v.length !== 2 || !v.every((n) => typeof n === 'number' && Number.isFinite(n) && n > 0 && n <= 10000)) {
    e.add(at(place, key), 'must be [width, height]');
  }
}

function onlyKeys(e, o, keys, place, what) {
  for (const k of Object.keys(o)) if (!keys.includes(k)) e.add(at(place, k), `is not a field of ${what}`);
}

/** Checks a question's own fields and rule; references to sections and pictures are checked later. */
function checkQuestion(e, q, place) {
  const type = q.questionType;
  if (!has(q, 'questionType')) e.add(at(place, 'questionType'), 'is required');
  else if (!TYPES.includes(type)) e.add(at(place, 'questionType'), `must be one of ${TYPES.join(', ')}`);
  text(e, q, 'text', place, { required: true });
  flag(e, q, 'required', place);
  url(e, q, 'attachedImageURL', place);
  url(e, q, 'attachedVideoURL', place);
  size(e, q, 'attachedImageSize', place);
  for (const rule of RULES) {
    if (!has(q, rule) || !TYPES.includes(type)) continue;
    if (RULE_OF[type] !== rule) e.add(at(place, rule), `does not apply to ${type} questions`);
    else if (!isObject(q[rule])) e.add(at(place, rule), 'must be an object');
  }
  const rule = isObject(q[RULE_OF[type]]) ? q[RULE_OF[type]] : {};
  const rulePlace = at(place, RULE_OF[type] || 'rule');
  if (type === 'multipleChoice') {
    const list = q.choices;
    if (!Array.isArray(list) || list.length === 0) e.add(at(place, 'choices'), 'must be a non-empty array');
    else {
      // Plain texts, or {text, image} where a picture goes with the text.
      const seen = new Set();
      list.forEach((c, i) => {
        const p = at(at(place, 'choices'), i);
        const label = isObject(c) ? c.text : c;
        if (isObject(c)) {
          if (has(c, 'image') && (typeof c.image !== 'string' || !NAME_RE.test(c.image))) e.add(at(p, 'image'), 'must name an ABTestingAsset');
        }
        if (typeof label !== 'string' || label.trim() === '' || label.length > 500) e.add(isObject(c) ? at(p, 'text') : p, 'must be a non-empty text of at most 500 characters');
        else if (seen.has(label)) e.add(p, `repeats "${label}"`);
        else seen.add(label);
      });
      if (list.length > MAX_CHOICES) e.add(at(place, 'choices'), `has more than ${MAX_CHOICES} entries`);
    }
    for (const k of ['allowMultipleSelection', 'allowLastTextEntry', 'shuffleOrder', 'wheelType']) flag(e, rule, k, rulePlace);
    text(e, rule, 'noneOfAbove', rulePlace, { max: 500, empty: false });
    text(e, rule, 'userInputPlaceHolder', rulePlace, { max: 200 });
    selection(e, rule, rulePlace, Array.isArray(list) ? list.length : 0);
  } else if (type === 'rankOrder') {
    const list = texts(e, q, 'choices', place);
    ranking(e, rule, rulePlace, list ? list.length : 0);
  } else if (type === 'ABtesting') {
    pictures(e, q, 'ABTestingAssets', place, true);
    flag(e, rule, 'allowMultipleSelection', rulePlace);
    flag(e, rule, 'shuffleOrder', rulePlace);
    selection(e, rule, rulePlace, Array.isArray(q.ABTestingAssets) ? q.ABTestingAssets.length : 0);
  } else if (type === 'imageRankOrder') {
    const viaChoices = has(q, 'choices');
    pictures(e, q, 'choices', place, false);
    pictures(e, q, 'ABTestingAssets', place, !viaChoices);
    const n = (Array.isArray(q.choices) ? q.choices : Array.isArray(q.ABTestingAssets) ? q.ABTestingAssets : []).length;
    ranking(e, rule, rulePlace, n);
  } else if (RANGE_TYPES.includes(type)) {
    if (type === 'range' && !has(q, 'rangeRule')) e.add(at(place, 'rangeRule'), 'is required (its scale)');
    whole(e, rule, 'scale', rulePlace, { min: 2, max: 11, required: type === 'range' || type === 'likert' });
    flag(e, rule, 'isZeroScale', rulePlace);
    flag(e, rule, 'hideNumber', rulePlace);
    const labels = texts(e, rule, 'labels', rulePlace, { required: type === 'likert', max: 11 });
    if (type === 'likert' && labels && Number.isInteger(rule.scale) && labels.length !== rule.scale) {
      e.add(at(rulePlace, 'labels'), `must have one label per point of the scale (${rule.scale})`);
    }
  } else if (type === 'grid') {
    if (!has(q, 'gridRule')) e.add(at(place, 'gridRule'), 'is required (its labels)');
    else texts(e, rule, 'labels', rulePlace, { max: 11 });
    whole(e, rule, 'scale', rulePlace, { min: 2, max: 11 });
    flag(e, rule, 'isZeroScale', rulePlace);
    flag(e, rule, 'allowMultipleSelection', rulePlace);
  } else if (type === 'fillBlank') {
    if (!has(q, 'fillBlankRule')) e.add(at(place, 'fillBlankRule'), 'is required (its prefixes)');
    else {
      const prefixes = texts(e, rule, 'prefixes', rulePlace, { max: 20 });
      if (has(rule, 'suffixes') && (!Array.isArray(rule.suffixes) || !rule.suffixes.every((s) => typeof s === 'string')
        || (prefixes && rule.suffixes.length !== prefixes.length))) {
        e.add(at(rulePlace, 'suffixes'), 'must be texts, one per prefix');
      }
      if (has(rule, 'totalNumber') && !(typeof rule.totalNumber === 'number' && Number.isFinite(rule.totalNumber) && rule.totalNumber > 0)) {
        e.add(at(rulePlace, 'totalNumber'), 'must be a number above 0');
      }
      if (has(rule, 'answerType') && !['number', 'text'].includes(rule.answerType)) e.add(at(rulePlace, 'answerType'), 'must be "number" or "text"');
      flag(e, rule, 'allowEmptyAnswer', rulePlace);
    }
  } else if (type === 'openEnd') {
    flag(e, rule, 'isShortForm', rulePlace);
    flag(e, rule, 'allowDuplicate', rulePlace);
    for (const k of ['shortFormCount', 'minShortFormCount', 'maxShortFormCount']) whole(e, rule, k, rulePlace, { min: 1, max: 20 });
    whole(e, rule, 'numericMin', rulePlace, { min: -1e9, max: 1e9 });
    whole(e, rule, 'numericMax', rulePlace, { min: -1e9, max: 1e9 });
    text(e, rule, 'keyboardType', rulePlace, { max: 32 });
  } else if (type === 'voice' || type === 'video') {
    whole(e, rule, 'length', rulePlace, { min: 1, max: 600 });
    text(e, rule, 'locale', rulePlace, { max: 32 });
  }
}

/** selectionRule {"at least", "up to"}: 0 means no limit. */
function selection(e, rule, place, count) {
  if (!has(rule, 'selectionRule')) return;
  const s = rule.selectionRule;
  const p = at(place, 'selectionRule');
  if (!isObject(s)) { e.add(p, 'must be an object'); return; }
  whole(e, s, 'at least', p, { min: 0, max: Math.max(count, 0) });
  whole(e, s, 'up to', p, { min: 0, max: Math.max(count, 0) });
  if (Number.isInteger(s['at least']) && Number.isInteger(s['up to']) && s['up to'] > 0 && s['at least'] > s['up to']) {
    e.add(p, '"at least" must not exceed "up to"');
  }
}

function ranking(e, rule, place, count) {
  flag(e, rule, 'shuffleOrder', place);
  flag(e, rule, 'allowPartialRank', place);
  whole(e, rule, 'partialRankMin', place, { min: 0, max: count });
  whole(e, rule, 'partialRankMax', place, { min: 0, max: count });
  if (Number.isInteger(rule.partialRankMin) && Number.isInteger(rule.partialRankMax) && rule.partialRankMax > 0
    && rule.partialRankMin > rule.partialRankMax) e.add(place, '"partialRankMin" must not exceed "partialRankMax"');
}

function pictures(e, q, key, place, required) {
  if (!has(q, key)) {
    if (required) e.add(at(place, key), 'must be a non-empty array');
    return;
  }
  const list = q[key];
  if (!Array.isArray(list) || list.length === 0) e.add(at(place, key), 'must be a non-empty array');
  else list.forEach((x, i) => { if (typeof x !== 'string' || !NAME_RE.test(x)) e.add(at(at(place, key), i), 'must name an ABTestingAsset'); });
}

/** The section ids a question's branching names, each with its place in the file. */
function branchTargets(q, place) {
  const out = [];
  const seq = q.sectionSequence;
  const sp = at(place, 'sectionSequence');
  if (has(q, 'sectionSequence')) {
    if (!isObject(seq) || Object.keys(seq).length === 0) out.push({ error: [sp, 'must be an object with at least one entry'] });
    else if (has(seq, 'condition') || has(seq, 'items')) {
      // For several answers: {condition: "and"|"or", items, true, false}.
      if (!['and', 'or'].includes(seq.condition)) out.push({ error: [at(sp, 'condition'), 'must be "and" or "or"'] });
      if (!Array.isArray(seq.items) || seq.items.length === 0) out.push({ error: [at(sp, 'items'), 'must be a non-empty array'] });
      else out.push({ items: seq.items, place: at(sp, 'items') });
      for (const k of ['true', 'false']) if (has(seq, k)) out.push({ target: seq[k], place: at(sp, k) });
    } else if (Object.values(seq).every(Array.isArray)) {
      // {sectionId: [answers that lead there]}.
      for (const [k, list] of Object.entries(seq)) {
        out.push({ target: k, place: at(sp, k) });
        out.push({ items: list, place: at(sp, k) });
      }
    } else {
      // {answer: sectionId}.
      for (const [k, target] of Object.entries(seq)) {
        out.push({ items: [k], place: at(sp, k) });
        out.push({ target, place: at(sp, k) });
      }
    }
  }
  const bp = at(place, 'sectionBranchLogic');
  if (has(q, 'sectionBranchLogic')) {
    if (!Array.isArray(q.sectionBranchLogic) || q.sectionBranchLogic.length === 0) out.push({ error: [bp, 'must be a non-empty array'] });
    else {
      q.sectionBranchLogic.forEach((entry, i) => {
        const p = at(bp, i);
        if (!isObject(entry)) { out.push({ error: [p, 'must be an object'] }); return; }
        if (!Array.isArray(entry.items) || entry.items.length === 0) out.push({ error: [at(p, 'items'), 'must be a non-empty array'] });
        else out.push({ items: entry.items, place: at(p, 'items') });
        const keys = ['sectionId', 'sTrue', 'sFalse'].filter((k) => has(entry, k));
        if (keys.length === 0) out.push({ error: [p, 'must name a section in "sectionId", or in "sTrue" and "sFalse"'] });
        if (has(entry, 'condition') && !['and', 'or'].includes(entry.condition)) out.push({ error: [at(p, 'condition'), 'must be "and" or "or"'] });
        for (const k of keys) out.push({ target: entry[k], place: at(p, k) });
      });
    }
  }
  return out;
}

/** The answers a question can give, for checking what its branching compares them with; null: any. */
function answersOf(q) {
  if (q.questionType === 'multipleChoice' && Array.isArray(q.choices)) {
    const out = q.choices.map((c) => (isObject(c) ? c.text : c));
    const rule = isObject(q.multipleChoiceRule) ? q.multipleChoiceRule : {};
    if (typeof rule.noneOfAbove === 'string') out.push(rule.noneOfAbove);
    return rule.allowLastTextEntry ? null : out;
  }
  if (RANGE_TYPES.includes(q.questionType)) {
    const rule = isObject(q.rangeRule) ? q.rangeRule : {};
    if (q.questionType === 'likert' && Array.isArray(rule.labels)) return rule.labels;
    const scale = Number.isInteger(rule.scale) ? rule.scale : 5;
    const from = rule.isZeroScale ? 0 : 1;
    return Array.from({ length: scale }, (_, i) => String(from + i));
  }
  if (q.questionType === 'grid' && isObject(q.gridRule) && Array.isArray(q.gridRule.labels)) return q.gridRule.labels;
  return null;
}

/** Default layout: the section's assets, then its questions, with consecutive grid rows as one grid. */
function defaultLayout(entry) {
  const layout = (Array.isArray(entry.assets) ? entry.assets : []).filter(isObject).map((a) => ({ item: a.objectId }));
  for (const q of Array.isArray(entry.questions) ? entry.questions : []) {
    if (!isObject(q)) continue;
    const last = layout[layout.length - 1];
    if (q.questionType === 'grid' && last && last.grids) last.grids.push(q.objectId);
    else layout.push(q.questionType === 'grid' ? { grids: [q.objectId] } : { question: q.objectId });
  }
  return layout;
}

/**
 * Checks a parsed pack file. Answers {errors: [{path, message}]} or {errors: [], pack} where
 * pack is the content to store, its references still in the file's names.
 */
function check(file) {
  const e = new Errors();
  if (!isObject(file)) {
    e.add('(file)', 'must be a JSON object: the pack with its "sections"');
    return { errors: e.list };
  }
  onlyKeys(e, file, PACK_KEYS, '', 'a pack');
  text(e, file, 'title', '', { required: true, max: 200 });
  if (!['survey', 'inapp'].includes(file.packType)) e.add('packType', 'must be "survey" (a survey pack) or "inapp" (an in-app sheet)');
  flag(e, file, 'isRequired', '');
  if (has(file, 'promtView')) {
    if (!isObject(file.promtView)) e.add('promtView', 'must be an object such as {"iOS": "<screen name>"}');
    else text(e, file.promtView, 'iOS', 'promtView', { max: 256, empty: false });
  }
  const sections = file.sections;
  if (!Array.isArray(sections) || sections.length === 0) {
    e.add('sections', 'must be a non-empty array');
    return { errors: e.list };
  }
  if (sections.length > MAX_SECTIONS) e.add('sections', `has more than ${MAX_SECTIONS} entries`);

  const sectionAt = new Map();
  const questionAt = new Map();
  const assetAt = new Map();
  const imageAt = new Map();
  const named = (map, o, place, what) => {
    if (!isObject(o)) { e.add(place, 'must be an object'); return false; }
    if (typeof o.objectId !== 'string' || !NAME_RE.test(o.objectId)) {
      e.add(at(place, 'objectId'), 'is required: a name of letters, digits, "-" or "_" (64 at most)');
      return false;
    }
    // Each section lists what it shows, as the SDK receives it: a question or picture shown in
    // several sections is listed in each, the same every time.
    const first = map.get(o.objectId);
    if (first && (what === 'section' || !deepEqual(first.value, o))) {
      e.add(at(place, 'objectId'), `"${o.objectId}" is used by ${first.place} already${what === 'section' ? '' : ' with other content'}`);
      return false;
    }
    if (!first) map.set(o.objectId, { place, value: o });
    return !first;
  };

  let questionCount = 0;
  sections.forEach((entry, i) => {
    const place = at('sections', i);
    if (!isObject(entry)) { e.add(place, 'must be an object: {"section", "questions", "assets", "ABTestingAsset"}'); return; }
    onlyKeys(e, entry, ENTRY_KEYS, place, 'a section entry');
    const s = entry.section;
    const sp = at(place, 'section');
    if (named(sectionAt, s, sp, 'section')) {
      sectionAt.get(s.objectId).index = i;
      onlyKeys(e, s, SECTION_KEYS, sp, 'a section');
      text(e, s, 'title', sp, { max: 200 });
      text(e, s, 'desc', sp, { max: 2000 });
      url(e, s, 'attachedImageURL', sp);
      url(e, s, 'attachedVideoURL', sp);
      size(e, s, 'attachedImageSize', sp);
    }
    for (const [key, map, what, keys] of [['questions', questionAt, 'question'], ['assets', assetAt, 'asset', ASSET_KEYS], ['ABTestingAsset', imageAt, 'picture', IMAGE_KEYS]]) {
      if (!has(entry, key)) {
        if (key === 'questions') e.add(at(place, key), 'must be a non-empty array');
        continue;
      }
      const list = entry[key];
      if (!Array.isArray(list) || (key === 'questions' && list.length === 0)) { e.add(at(place, key), key === 'questions' ? 'must be a non-empty array' : 'must be an array'); continue; }
      list.forEach((o, j) => {
        const p = at(at(place, key), j);
        if (!named(map, o, p, what)) return;
        map.get(o.objectId).section = i;
        if (keys) onlyKeys(e, o, keys, p, what === 'asset' ? 'a section asset' : 'an ABTestingAsset');
        if (what === 'question') { questionCount += 1; checkQuestion(e, o, p); }
        if (what === 'asset') {
          text(e, o, 'desc', p, { max: 2000 });
          url(e, o, 'attachedImageURL', p);
          url(e, o, 'attachedVideoURL', p);
          size(e, o, 'attachedImageSize', p);
        }
        if (what === 'picture') {
          if (!has(o, 'url')) e.add(at(p, 'url'), 'is required');
          else url(e, o, 'url', p);
        }
      });
    }
  });
  if (questionCount > MAX_QUESTIONS) e.add('sections', `hold more than ${MAX_QUESTIONS} questions`);

  // References, once every name is known. Branches lead forward, so no respondent goes round in circles.
  const laterSection = (target, place, from) => {
    if (target === FINISH) return;
    const s = typeof target === 'string' ? sectionAt.get(target) : undefined;
    if (!s) e.add(place, `must name a section of this file or "${FINISH}"`);
    else if (s.index <= from) e.add(place, `must lead to a later section than sections[${from}]`);
  };
  sections.forEach((entry, i) => {
    if (!isObject(entry) || !isObject(entry.section)) return;
    const place = at('sections', i);
    const s = entry.section;
    const sp = at(place, 'section');
    if (has(s, 'nextSectionId')) laterSection(s.nextSectionId, at(sp, 'nextSectionId'), i);
    const own = (map, id) => map.has(id) && map.get(id).section !== undefined
      && (entry[map === questionAt ? 'questions' : 'assets'] || []).some((o) => isObject(o) && o.objectId === id);
    const layout = has(s, 'sectionLayout') ? s.sectionLayout : defaultLayout(entry);
    const placed = new Set();
    if (!Array.isArray(layout) || layout.length === 0) e.add(at(sp, 'sectionLayout'), 'must be a non-empty array');
    else {
      layout.forEach((item, k) => {
        const lp = at(at(sp, 'sectionLayout'), k);
        if (!isObject(item)) { e.add(lp, 'must be {"question": id}, {"item": id} or {"grids": [ids]}'); return; }
        if (has(item, 'question')) {
          if (!own(questionAt, item.question)) e.add(at(lp, 'question'), 'must name a question of this section\'s "questions"');
          else if (questionAt.get(item.question).value.questionType === 'grid') e.add(at(lp, 'question'), 'a grid question is placed in a "grids" entry');
          else placed.add(item.question);
        } else if (has(item, 'item')) {
          if (!own(assetAt, item.item)) e.add(at(lp, 'item'), 'must name an asset of this section\'s "assets"');
        } else if (Array.isArray(item.grids) && item.grids.length > 0) {
          item.grids.forEach((g, n) => {
            if (!own(questionAt, g)) e.add(at(at(lp, 'grids'), n), 'must name a question of this section\'s "questions"');
            else if (questionAt.get(g).value.questionType !== 'grid') e.add(at(at(lp, 'grids'), n), 'must name a grid question');
            else placed.add(g);
          });
        } else e.add(lp, 'must be {"question": id}, {"item": id} or {"grids": [ids]}');
      });
      (Array.isArray(entry.questions) ? entry.questions : []).forEach((q, j) => {
        if (isObject(q) && typeof q.objectId === 'string' && !placed.has(q.objectId)) {
          e.add(at(at(place, 'questions'), j), `"${q.objectId}" is not placed in the section's "sectionLayout"`);
        }
      });
    }
    (Array.isArray(entry.questions) ? entry.questions : []).forEach((q, j) => {
      if (!isObject(q)) return;
      const qp = at(at(place, 'questions'), j);
      const imageRefs = [
        ...(Array.isArray(q.ABTestingAssets) ? q.ABTestingAssets.map((x, n) => [x, at(at(qp, 'ABTestingAssets'), n)]) : []),
        ...(q.questionType === 'imageRankOrder' && Array.isArray(q.choices) ? q.choices.map((x, n) => [x, at(at(qp, 'choices'), n)]) : []),
        ...(q.questionType === 'multipleChoice' && Array.isArray(q.choices)
          ? q.choices.map((c, n) => [isObject(c) ? c.image : undefined, at(at(at(qp, 'choices'), n), 'image')]).filter(([x]) => x !== undefined) : []),
      ];
      for (const [ref, p] of imageRefs) if (typeof ref === 'string' && NAME_RE.test(ref) && !imageAt.has(ref)) e.add(p, `"${ref}" is not an ABTestingAsset of this file`);
      const possible = answersOf(q);
      for (const b of branchTargets(q, qp)) {
        if (b.error) e.add(...b.error);
        else if (b.items) {
          if (!Array.isArray(b.items)) e.add(b.place, 'must be a list of answers');
          else if (possible) {
            for (const x of b.items) if (!possible.includes(String(x))) e.add(b.place, `"${String(x).slice(0, 80)}" is not an answer of this question`);
          }
        } else laterSection(b.target, b.place, i);
      }
    });
  });
  if (e.list.length) return { errors: e.list };
  return { errors: [], pack: normalised(file) };
}

/** The content to store, in the file's names, with a layout for every section. */
function normalised(file) {
  const strip = (o) => {
    const out = { ...o };
    delete out.objectId;
    delete out.className;
    return out;
  };
  return {
    title: file.title.trim(),
    packType: file.packType,
    isRequired: file.isRequired === true,
    promtView: isObject(file.promtView) && file.promtView.iOS ? { iOS: file.promtView.iOS } : {},
    sections: file.sections.map((entry) => ({
      name: entry.section.objectId,
      fields: strip({ ...entry.section, sectionLayout: has(entry.section, 'sectionLayout') ? entry.section.sectionLayout : defaultLayout(entry) }),
      questions: entry.questions.map((q) => ({ name: q.objectId, content: strip(q) })),
      assets: (entry.assets || []).map((a) => ({ name: a.objectId, content: strip(a) })),
      images: (entry.ABTestingAsset || []).map((x) => ({ name: x.objectId, url: x.url })),
    })),
  };
}

/** A question's content with its references (sections, pictures) renamed by `to(kind, name)`. */
function renamed(content, to) {
  const c = JSON.parse(JSON.stringify(content));
  const section = (x) => (x === FINISH ? x : to('section', x));
  const seq = c.sectionSequence;
  if (isObject(seq)) {
    if (has(seq, 'condition') || has(seq, 'items')) {
      for (const k of ['true', 'false']) if (has(seq, k)) seq[k] = section(seq[k]);
    } else if (Object.values(seq).every(Array.isArray)) {
      c.sectionSequence = Object.fromEntries(Object.entries(seq).map(([k, list]) => [section(k), list]));
    } else {
      for (const k of Object.keys(seq)) seq[k] = section(seq[k]);
    }
  }
  if (Array.isArray(c.sectionBranchLogic)) {
    for (const entry of c.sectionBranchLogic) for (const k of ['sectionId', 'sTrue', 'sFalse']) if (has(entry, k)) entry[k] = section(entry[k]);
  }
  if (Array.isArray(c.ABTestingAssets)) c.ABTestingAssets = c.ABTestingAssets.map((x) => to('image', x));
  if (c.questionType === 'imageRankOrder' && Array.isArray(c.choices)) c.choices = c.choices.map((x) => to('image', x));
  if (c.questionType === 'multipleChoice' && Array.isArray(c.choices)) {
    c.choices = c.choices.map((x) => (isObject(x) && has(x, 'image') ? { ...x, image: to('image', x.image) } : x));
  }
  return c;
}

function renamedLayout(layout, to) {
  return layout.map((item) => (has(item, 'question') ? { question: to('question', item.question) }
    : has(item, 'item') ? { item: to('asset', item.item) } : { grids: item.grids.map((g) => to('question', g)) }));
}

/**
 * A seeded pack (cloud/seed/content.js) as a pack file: each section with the questions, assets
 * and pictures its layout names, in layout order; seed keys become names by `name`.
 */
function fromSeed(def, name = (key) => key) {
  const deref = (v) => {
    if (typeof v === 'string') return v.startsWith('@') ? name(v.slice(1)) : v;
    if (Array.isArray(v)) return v.map(deref);
    return isObject(v) ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, deref(x)])) : v;
  };
  const keyOf = new Map([...def.questions, ...(def.assets || []), ...(def.images || [])].map((x) => [name(x.key), x]));
  return {
    title: def.title,
    packType: def.packType,
    ...(def.target ? { promtView: { iOS: def.target } } : {}),
    isRequired: !!def.isRequired,
    sections: def.sections.map((s) => {
      const { key, ...fields } = deref(s);
      const questions = fields.sectionLayout.flatMap((e) => (e.question ? [e.question] : e.grids || []))
        .map((n) => ({ objectId: n, ...deref(keyOf.get(n).content) }));
      const images = new Set(questions.flatMap((q) => [...(q.ABTestingAssets || []),
        ...(q.questionType === 'imageRankOrder' ? q.choices : []), ...(q.choices || []).map((c) => c && c.image).filter(Boolean)]));
      return {
        section: { objectId: name(key), ...fields },
        questions,
        assets: fields.sectionLayout.filter((e) => e.item).map((e) => ({ objectId: e.item, ...keyOf.get(e.item).content })),
        ABTestingAsset: [...images].map((n) => ({ objectId: n, url: keyOf.get(n).url })),
      };
    }),
  };
}

module.exports = { check, renamed, renamedLayout, fromSeed, FINISH, TYPES };
