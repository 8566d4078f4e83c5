'use strict';
// Products the console shows, and stored media handed to signed-in team members only.
const db = require('../cloud/lib/db');
const media = require('../cloud/lib/media');
const { fail, route, productKey } = require('./http');

const NAME_RE = /^[a-f0-9]{32}\.(jpg|png|mp4|mov|m4a|wav|ogg|bin)$/;
const MIME = {
  jpg: 'image/jpeg', png: 'image/png', mp4: 'video/mp4', mov: 'video/quicktime',
  m4a: 'audio/mp4', wav: 'audio/wav', ogg: 'audio/ogg', bin: 'application/octet-stream',
};

const products = route(async (req, res) => {
  const rows = await db.connection().any(`SELECT p."productKey" AS key, p.name, COALESCE(p.killed, false) AS killed,
      (SELECT count(*)::int FROM "Device" d WHERE d."productKey" = p."productKey") AS devices
    FROM "Product" p ORDER BY (p."productKey" = 'vld-demo-product') DESC, p."productKey"`);
  res.json({ products: rows });
});

/** The product a request names, which must exist. */
async function productOf(req, source = req.query) {
  const key = productKey(source);
  const row = await db.connection().oneOrNone('SELECT "productKey" AS key, name FROM "Product" WHERE "productKey" = $1', [key]);
  if (!row) fail(404, 'unknown product');
  return row;
}

/** Where the console's pages fetch a stored file (only with the team member's session cookie). */
function mediaUrl(name) {
  return name && NAME_RE.test(name) ? `/console/api/media/${name}` : null;
}

// Stored files came from devices: shown or played, never run as a page (as /media serves them).
const serve = route(async (req, res) => {
  const name = req.params.name;
  if (!NAME_RE.test(name)) fail(404, 'unknown file');
  const row = await db.connection().oneOrNone('SELECT bytes FROM vld_media WHERE name = $1', [name]);
  if (!row) fail(404, 'unknown file');
  const bytes = row.bytes;
  res.setHeader('Content-Type', MIME[name.split('.').pop()]);
  res.setHeader('Content-Security-Policy', media.CSP);
  res.setHeader('Content-Disposition', `${name.endsWith('.bin') ? 'attachment' : 'inline'}; filename="${name}"`);
  res.setHeader('Cache-Control', 'private, max-age=600');
  res.setHeader('Accept-Ranges', 'bytes');
  // Players ask for ranges to seek.
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.get('Range') || '');
  if (range && (range[1] !== '' || range[2] !== '')) {
    let start = range[1] === '' ? bytes.length - Number(range[2]) : Number(range[1]);
    let end = range[1] === '' || range[2] === '' ? bytes.length - 1 : Math.min(Number(range[2]), bytes.length - 1);
    start = Math.max(0, start);
    if (start > end || start >= bytes.length) {
      res.setHeader('Content-Range', `bytes */${bytes.length}`);
      return res.status(416).end();
    }
    end = Math.max(start, end);
    res.setHeader('Content-Range', `bytes ${start}-${end}/${bytes.length}`);
    return res.status(206).end(bytes.subarray(start, end + 1));
  }
  return res.end(bytes);
});

module.exports = { products, productOf, mediaUrl, media: serve };
