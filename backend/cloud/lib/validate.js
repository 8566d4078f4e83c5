'use strict';
// Input checks shared by every cloud function. A failed check answers Parse error 141 with a
// message that names the field, so a client developer sees at once what was wrong.
/* global Parse */

function fail(message) {
  throw new Parse.Error(Parse.Error.SCRIPT_FAILED, message);
}

const CONTROL = /[\u0000-\u001f\u007f]/;

function has(body, key) {
  return Object.prototype.hasOwnProperty.call(body, key) && body[key] !== null && body[key] !== undefined;
}

/** A string field. opts: required, max (characters), min, pattern, allowControl. */
function str(body, key, opts = {}) {
  const { required = false, max = 256, min = required ? 1 : 0, pattern, allowControl = false } = opts;
  if (!has(body, key)) {
    if (required) fail(`"${key}" is required`);
    return undefined;
  }
  const v = body[key];
  if (typeof v !== 'string') fail(`"${key}" must be a string`);
  if (v.length < min) fail(`"${key}" must not be empty`);
  if (v.length > max) fail(`"${key}" is longer than ${max} characters`);
  if (!allowControl && CONTROL.test(v)) fail(`"${key}" contains control characters`);
  if (pattern && !pattern.test(v)) fail(`"${key}" has an invalid format`);
  return v;
}

/**
 * A descriptive text a device reports about itself: control characters dropped and the text cut
 * to max characters instead of refused. Undefined when absent or not a string.
 */
function text(body, key, max = 256) {
  if (!has(body, key) || typeof body[key] !== 'string') return undefined;
  // eslint-disable-next-line no-control-regex
  return body[key].replace(/[\u0000-\u001f\u007f]/g, '').slice(0, max);
}

/** An integer field (a JSON number without fraction). */
function int(body, key, opts = {}) {
  const { required = false, min = -Number.MAX_SAFE_INTEGER, max = Number.MAX_SAFE_INTEGER } = opts;
  if (!has(body, key)) {
    if (required) fail(`"${key}" is required`);
    return undefined;
  }
  const v = body[key];
  if (typeof v !== 'number' || !Number.isInteger(v)) fail(`"${key}" must be an integer`);
  if (v < min || v > max) fail(`"${key}" must be between ${min} and ${max}`);
  return v;
}

/** A finite number field. */
function num(body, key, opts = {}) {
  const { required = false, min = -Number.MAX_VALUE, max = Number.MAX_VALUE } = opts;
  if (!has(body, key)) {
    if (required) fail(`"${key}" is required`);
    return undefined;
  }
  const v = body[key];
  if (typeof v !== 'number' || !Number.isFinite(v)) fail(`"${key}" must be a number`);
  if (v < min || v > max) fail(`"${key}" must be between ${min} and ${max}`);
  return v;
}

function bool(body, key, opts = {}) {
  if (!has(body, key)) {
    if (opts.required) fail(`"${key}" is required`);
    return undefined;
  }
  if (typeof body[key] !== 'boolean') fail(`"${key}" must be true or false`);
  return body[key];
}

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function obj(body, key, opts = {}) {
  if (!has(body, key)) {
    if (opts.required) fail(`"${key}" is required`);
    return undefined;
  }
  if (!isPlainObject(body[key])) fail(`"${key}" must be an object`);
  const n = Object.keys(body[key]).length;
  if (opts.maxKeys !== undefined && n > opts.maxKeys) fail(`"${key}" has more than ${opts.maxKeys} entries`);
  return body[key];
}

function arr(body, key, opts = {}) {
  if (!has(body, key)) {
    if (opts.required) fail(`"${key}" is required`);
    return undefined;
  }
  if (!Array.isArray(body[key])) fail(`"${key}" must be an array`);
  if (opts.max !== undefined && body[key].length > opts.max) fail(`"${key}" has more than ${opts.max} elements`);
  return body[key];
}

/** Size of a JSON value once serialised, bounded by limit so that a huge value is not walked twice. */
function jsonSize(v) {
  return Buffer.byteLength(JSON.stringify(v === undefined ? null : v), 'utf8');
}

function jsonValue(body, key, opts = {}) {
  if (!Object.prototype.hasOwnProperty.call(body, key) || body[key] === undefined) {
    if (opts.required) fail(`"${key}" is required`);
    return undefined;
  }
  if (jsonSize(body[key]) > (opts.maxBytes || 16384)) fail(`"${key}" is larger than ${opts.maxBytes || 16384} bytes`);
  return body[key];
}

/**
 * A Base64 field decoded to bytes. maxBytes bounds the decoded size; the size is checked before
 * decoding so that an oversized value costs no memory. Only the standard alphabet with at most two
 * "=" at the end is Base64: the decoder skips every other character (and an "=" ends what it
 * reads), so a text that decodes to fewer bytes than its length promises held something else; "-"
 * and "_", which it would read as Base64url, are refused first. (A regular expression over the
 * text costs twenty times the decoding of a screenshot.)
 */
function base64(body, key, opts = {}) {
  const { required = false, maxBytes } = opts;
  if (!has(body, key) || body[key] === '') {
    if (required) fail(`"${key}" is required`);
    return undefined;
  }
  const v = body[key];
  if (typeof v !== 'string') fail(`"${key}" must be a Base64 string`);
  if (Math.floor((v.length * 3) / 4) > maxBytes + 2) fail(`"${key}" is larger than ${maxBytes} bytes`);
  if (v.length % 4 !== 0 || v.includes('-') || v.includes('_')) fail(`"${key}" is not valid Base64`);
  const padding = v.endsWith('==') ? 2 : Number(v.endsWith('='));
  const buf = Buffer.from(v, 'base64');
  if (buf.length !== (v.length / 4) * 3 - padding) fail(`"${key}" is not valid Base64`);
  if (buf.length === 0) fail(`"${key}" is empty`);
  if (buf.length > maxBytes) fail(`"${key}" is larger than ${maxBytes} bytes`);
  return buf;
}

const ID_RE = /^[A-Za-z0-9]{1,32}$/;

/** A Parse object id. */
function objectId(body, key, opts = {}) {
  return str(body, key, { ...opts, max: 32, pattern: ID_RE });
}

/**
 * An object for names that callers choose (screen, event, attribute names), with the entries of
 * `from`: it has no prototype, so a name such as "__proto__", "constructor" or "toString" is only
 * ever an entry of its own, never something every object inherits.
 */
function dictionary(from) {
  return Object.assign(Object.create(null), from);
}

/**
 * An object kept as JSON text in field `field` of a Parse object (names with "." or a leading "$"
 * cannot be keys of a stored object field), read from the older object field `legacy` while
 * the record has no text yet. Anything unreadable counts as empty.
 */
function storedObject(record, field, legacy) {
  const textValue = record.get(field);
  if (typeof textValue !== 'string') {
    const old = legacy ? record.get(legacy) : undefined;
    return dictionary(isPlainObject(old) ? old : undefined);
  }
  try {
    const parsed = JSON.parse(textValue);
    return dictionary(isPlainObject(parsed) ? parsed : undefined);
  } catch (e) {
    return dictionary();
  }
}

/** Sets own key k of obj to val, whatever the name (also "__proto__" or "constructor"). */
function putOwn(obj, k, val) {
  Object.defineProperty(obj, k, { value: val, enumerable: true, writable: true, configurable: true });
}

const REPORT_ID_RE = /^[A-Za-z0-9_-]{8,64}$/;

/** The id a device gives a report so that a repeat of it is known ("reportId"); undefined when absent. */
function reportId(body) {
  return str(body, 'reportId', { max: 64, pattern: REPORT_ID_RE });
}

module.exports = { reportId, dictionary, storedObject, putOwn, fail, has, str, text, int, num, bool, obj, arr, jsonValue, jsonSize, base64, objectId, isPlainObject, ID_RE };
