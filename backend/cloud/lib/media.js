'use strict';
// Binary media (screenshots, recordings, uploaded images) live as files in the state folder;
// the database keeps only their names and sizes. Files are handed out through expiring links
// signed with a server-side secret.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const config = require('../../config');

const LINK_LIFETIME_S = 24 * 3600;
const NAME_RE = /^[a-f0-9]{32}\.(jpg|png|mp4|mov|m4a|wav|ogg|bin)$/;
const MIME = {
  jpg: 'image/jpeg', png: 'image/png', mp4: 'video/mp4', mov: 'video/quicktime',
  m4a: 'audio/mp4', wav: 'audio/wav', ogg: 'audio/ogg', bin: 'application/octet-stream',
};

let secret = null;

function init() {
  fs.mkdirSync(config.mediaDir, { recursive: true, mode: 0o700 });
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

/** Stores bytes under a fresh random name; returns {name, bytes}. */
function store(buf, ext) {
  const name = `${crypto.randomBytes(16).toString('hex')}.${ext}`;
  fs.writeFileSync(path.join(config.mediaDir, name), buf, { mode: 0o600 });
  return { name, bytes: buf.length };
}

function remove(name) {
  if (!NAME_RE.test(name || '')) return;
  fs.rm(path.join(config.mediaDir, name), { force: true }, () => {});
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
  const file = path.join(config.mediaDir, name);
  fs.stat(file, (err, st) => {
    if (err || !st.isFile()) return res.status(404).end();
    res.setHeader('Content-Type', MIME[name.split('.').pop()]);
    res.setHeader('Content-Length', st.size);
    res.setHeader('X-Content-Type-Options', 'nosniff');
    res.setHeader('Cache-Control', 'private, max-age=3600');
    fs.createReadStream(file).pipe(res);
  });
}

module.exports = { init, sniff, store, remove, signedUrl, nameFromUrl, serveSigned, LINK_LIFETIME_S };
