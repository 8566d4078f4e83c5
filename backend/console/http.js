'use strict';
// Request checks and answers shared by the console's API routes. Every value a caller sends is
// checked here before it reaches a query, and reaches it only as a query parameter.
const KEY_RE = /^[A-Za-z0-9._-]{1,128}$/;
const OBJECT_ID_RE = /^[A-Za-z0-9]{1,32}$/;
const DEV_RE = /^[A-Za-z0-9_-]{8,64}$/;
const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const fail = (status, message) => { throw new ApiError(status, message); };

/** An async route handler whose failures become JSON answers; unexpected ones are logged without the request. */
function route(fn) {
  return (req, res, next) => {
    Promise.resolve(fn(req, res, next)).catch((e) => {
      if (e instanceof ApiError) {
        if (!res.headersSent) res.status(e.status).json({ error: e.message });
        return;
      }
      console.error(`console ${req.method} ${req.baseUrl}${req.route ? req.route.path : ''}: ${e && e.stack ? e.stack : e}`);
      if (!res.headersSent) res.status(500).json({ error: 'internal error' });
      else res.destroy();
    });
  };
}

function text(source, name, { required = false, max = 256, pattern } = {}) {
  const value = source ? source[name] : undefined;
  if (value === undefined || value === null || value === '') {
    if (required) fail(400, `"${name}" is required`);
    return undefined;
  }
  if (typeof value !== 'string') fail(400, `"${name}" must be text`);
  if (value.length > max) fail(400, `"${name}" is longer than ${max} characters`);
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f]/.test(value)) fail(400, `"${name}" contains control characters`);
  if (pattern && !pattern.test(value)) fail(400, `"${name}" has an invalid format`);
  return value;
}

function int(source, name, { min = 0, max = 1e9, fallback } = {}) {
  const raw = source ? source[name] : undefined;
  if (raw === undefined || raw === '') return fallback;
  const n = typeof raw === 'number' ? raw : (/^-?\d{1,10}$/.test(String(raw)) ? Number(raw) : NaN);
  if (!Number.isInteger(n) || n < min || n > max) fail(400, `"${name}" must be a whole number from ${min} to ${max}`);
  return n;
}

/**
 * A number from a JSON body: a JSON number, or the text of one as a form field gives it, with at
 * most `places` decimals. Empty or missing is `undefined`; the caller decides what that means.
 */
function decimal(source, name, { min, max, places = 0 }) {
  const raw = source ? source[name] : undefined;
  if (raw === undefined || raw === null || raw === '') return undefined;
  const n = typeof raw === 'number' ? raw : (typeof raw === 'string' && /^-?\d{1,10}(\.\d{1,6})?$/.test(raw.trim()) ? Number(raw) : NaN);
  if (!Number.isFinite(n) || n < min || n > max || Number(n.toFixed(places)) !== n) {
    fail(400, places === 0 ? `"${name}" must be a whole number from ${min} to ${max}`
      : `"${name}" must be a number from ${min} to ${max} with at most ${places} decimals`);
  }
  return n;
}

function bool(source, name) {
  const value = source ? source[name] : undefined;
  if (typeof value !== 'boolean') fail(400, `"${name}" must be true or false`);
  return value;
}

/** A calendar day (YYYY-MM-DD) as the start of that day in UTC; `end` gives the start of the next day. */
function day(source, name, { end = false } = {}) {
  const value = text(source, name, { max: 10 });
  if (value === undefined) return null;
  const m = DATE_RE.exec(value);
  const d = m && new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]) + (end ? 1 : 0)));
  if (!d || Number.isNaN(d.getTime()) || d.getUTCFullYear() < 1970 || d.getUTCFullYear() > 9999) fail(400, `"${name}" must be a date (YYYY-MM-DD)`);
  return d;
}

function productKey(source) {
  return text(source, 'product', { required: true, max: 128, pattern: KEY_RE });
}

function objectId(value, name) {
  if (typeof value !== 'string' || !OBJECT_ID_RE.test(value)) fail(404, `unknown ${name}`);
  return value;
}

function devId(value) {
  if (typeof value !== 'string' || !DEV_RE.test(value)) fail(404, 'unknown participant');
  return value;
}

/** A text for LIKE/ILIKE with its wildcards taken literally. */
function likePattern(value) {
  return `%${value.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
}

module.exports = { ApiError, fail, route, text, int, decimal, bool, day, productKey, objectId, devId, likePattern, KEY_RE, OBJECT_ID_RE };
