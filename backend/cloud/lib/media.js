'use strict';
// Binary media (screenshots, recordings, uploaded images) live in the database, written in the
// same transaction as the record that names them, so that every server process reaches them and
// no failed save leaves a file without its record or the reverse. Files are handed out through
// expiring links signed with a secret that all server processes share.
const crypto = require('crypto');
const config = require('../../config');
const db = require('./db');
/* global Parse */

const LINK_LIFETIME_S = 24 * 3600;
const NAME_RE = /^[a-f0-9]{32}\.(jpg|png|mp4|mov|m4a|wav|ogg|bin)$/;
const MIME = {
  jpg: 'image/jpeg', png: 'image/png', mp4: 'video/mp4', mov: 'video/quicktime',
  m4a: 'audio/mp4', wav: 'audio/wav', ogg: 'audio/ogg', bin: 'application/octet-stream',
};

// Stored bytes came from devices: shown as a picture or played, never run as a page.
const CSP = "default-src 'none'; sandbox";

let secret = null;

function init() {
  secret = config.readSecret('media.secret');
  if (!secret) throw new Error('media.secret missing in the state folder');
}

/** Detects the container of a media file from its first bytes; null when unknown. */
function sniff(buf) {
  if (buf.length >= 3 && buf[0] === 0xff && buf[1] === 0xd8 && buf[2] === 0xff) return 'jpg';
  if (buf.length >= 8 && buf.slice(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'png';
  if (buf.length >= 12) {
    const box = buf.slice(4, 8).toString('latin1');
    if (box === 'ftyp') {
      const brand = buf.slice(8, 12).toString('latin1');
      if (brand === 'qt  ') return 'mov';
      if (brand.startsWith('M4A')) return 'm4a';
      return 'mp4';
    }
    if (['moov', 'mdat', 'wide', 'free', 'skip'].includes(box)) return 'mov';
    if (buf.slice(0, 4).toString('latin1') === 'RIFF' && buf.slice(8, 12).toString('latin1') === 'WAVE') return 'wav';
  }
  if (buf.length >= 4 && buf.slice(0, 4).toString('latin1') === 'OggS') return 'ogg';
  return null;
}

/**
 * Counts stored bytes and files against the device's and the product's quota inside transaction t.
 * The product's row is updated last, so its lock is held only until the transaction commits.
 */
async function charge(t, productKey, devId, bytes, files) {
  // Files an operator stored belong to no device: only the product's storage counts them.
  const dev = !devId ? null : await t.oneOrNone(
    `INSERT INTO vld_quota (key, bytes, files) VALUES ($1, $2, $3)
     ON CONFLICT (key) DO UPDATE SET bytes = vld_quota.bytes + $2, files = vld_quota.files + $3
     RETURNING bytes, files`, [`device:${productKey}:${devId}`, bytes, files]);
  if (dev && bytes > 0 && (Number(dev.bytes) > config.quotaDeviceBytes || Number(dev.files) > config.quotaDeviceFiles)) {
    throw new Parse.Error(Parse.Error.SCRIPT_FAILED, 'this device has reached its storage quota');
  }
  const prod = await t.one(
    `INSERT INTO vld_quota (key, bytes, files) VALUES ($1, $2, $3)
     ON CONFLICT (key) DO UPDATE SET bytes = vld_quota.bytes + $2, files = vld_quota.files + $3
     RETURNING bytes`, [`product:${productKey}`, bytes, files]);
  if (bytes > 0 && Number(prod.bytes) > config.quotaProductBytes) throw new Parse.Error(Parse.Error.SCRIPT_FAILED, 'this product has reached its storage quota');
}

function newName(ext) {
  return `${crypto.randomBytes(16).toString('hex')}.${ext}`;
}

/**
 * Stores bytes under a name from newName() inside transaction t, in the same transaction as
 * the record that names it (devId null: an operator's file). Call it last: it takes the
 * product's quota lock until the commit.
 */
async function storeAs(t, name, buf, productKey, devId) {
  await t.none('INSERT INTO vld_media (name, product_key, dev_id, size, bytes) VALUES ($1, $2, $3, $4, $5)',
    [name, productKey, devId || '', buf.length, buf]);
  await charge(t, productKey, devId, buf.length, 1);
  return { name, bytes: buf.length };
}

/** Removes stored files (by name) inside transaction t and gives their bytes back to the quotas. */
async function remove(t, names) {
  const list = names.filter((n) => NAME_RE.test(n || ''));
  if (list.length === 0) return;
  const gone = await t.any('DELETE FROM vld_media WHERE name IN ($1:csv) RETURNING product_key, dev_id, size', [list]);
  for (const g of gone) await charge(t, g.product_key, g.dev_id, -Number(g.size), -1);
}

function sign(name, exp) {
  return crypto.createHmac('sha256', secret).update(`${name}.${exp}`).digest('hex');
}

/** A link to a stored file that stays valid for LINK_LIFETIME_S seconds. */
function signedUrl(name, now = Date.now()) {
  const exp = Math.floor(now / 1000) + LINK_LIFETIME_S;
  return `${config.publicUrl}/media/${name}?exp=${exp}&sig=${sign(name, exp)}`;
}

/** The stored file name that a link of ours points to, or null for any other address. */
function nameFromUrl(text) {
  let u;
  try { u = new URL(text); } catch (e) { return null; }
  const m = /^\/media\/([^/]+)$/.exec(u.pathname);
  return m && NAME_RE.test(m[1]) ? m[1] : null;
}

function serveSigned(req, res) {
  const name = req.params.name;
  const exp = Number(req.query.exp);
  const sig = String(req.query.sig || '');
  if (!NAME_RE.test(name) || !Number.isInteger(exp) || !/^[a-f0-9]{64}$/.test(sig)) {
    return res.status(404).end();
  }
  const want = Buffer.from(sign(name, exp), 'hex');
  if (!crypto.timingSafeEqual(want, Buffer.from(sig, 'hex')) || exp < Date.now() / 1000) {
    return res.status(403).end();
  }
  db.connection().oneOrNone('SELECT bytes FROM vld_media WHERE name = $1', [name]).then((row) => {
    if (!row) return res.status(404).end();
    res.setHeader('Content-Type', MIME[name.split('.').pop()]);
    res.setHeader('Content-Length', row.bytes.length);
    res.setHeader('X-Content-Type-Options', 'nosniff');
    // A file of no known kind is only ever saved. Names are ours (NAME_RE), safe to quote.
    res.setHeader('Content-Security-Policy', CSP);
    res.setHeader('Content-Disposition', `${name.endsWith('.bin') ? 'attachment' : 'inline'}; filename="${name}"`);
    res.setHeader('Cache-Control', 'private, max-age=3600');
    return res.end(row.bytes);
  }).catch((e) => {
    console.error(`media: ${e.message}`);
    res.status(500).end();
  });
}

module.exports = { CSP, init, sniff, newName, storeAs, remove, signedUrl, nameFromUrl, serveSigned, LINK_LIFETIME_S };
