'use strict';
// The front door of the Parse mount: request bodies are checked before anything parses them.
// A request without the application's keys is answered at once and its body is drained unread;
// a body larger than its function allows, or one with more nesting than a real call of that
// function has, is refused before it is parsed. Parsing JSON costs many times its size in memory
// (8 MB of "[{},{},...]" is about 180 MB of heap), so this is what bounds a process's memory.
const config = require('./config');

// The calls that carry Base64 files; every other call is small.
const MEDIA_FUNCTIONS = new Set(['logScreenShot', 'setInterceptResult', 'makeUserUploadImage', 'makeRecordingObject', 'adminScreenshot']);
// Arrays and objects one body may open: a session log of 10,000 entries opens about 10,000.
const MAX_CONTAINERS_SMALL = 100000;
const MAX_CONTAINERS_MEDIA = 10000;

let inflight = 0; // bytes of bodies this process holds right now
const heldBy = new Map(); // client address -> bytes of its bodies held right now

/** Reserves room for a body; false when the process or the caller's address has none left. */
function reserve(address, bytes) {
  const mine = heldBy.get(address) || 0;
  if (inflight + bytes > config.inflightBodyBytes) return false;
  if (config.inflightBodyBytesPerAddress > 0 && mine + bytes > config.inflightBodyBytesPerAddress) return false;
  inflight += bytes;
  heldBy.set(address, mine + bytes);
  return true;
}

function unreserve(address, bytes) {
  inflight -= bytes;
  const left = heldBy.get(address) - bytes;
  if (left > 0) heldBy.set(address, left);
  else heldBy.delete(address);
}

// Bodies still arriving. A body gets the head's time (headersTimeoutMs) to start, then must keep
// up the minimum average rate, whether it is being read or drained after a refusal: a client
// sending a byte every few seconds otherwise holds its connection, and its reserved room, for
// as long as it likes.
const arriving = new Set();
const SWEEP_MS = 1000;

function sweep() {
  const now = Date.now();
  for (const b of arriving) {
    const { req, res } = b;
    if (req.complete || req.socket.destroyed) { arriving.delete(b); continue; }
    const late = (now - b.start - config.headersTimeoutMs) / 1000;
    if (late <= 0 || req.socket.bytesRead - b.base >= late * config.minBodyBytesPerSecond) continue;
    arriving.delete(b);
    if (res.headersSent) { req.socket.destroy(); continue; }
    res.once('finish', () => req.socket.destroy());
    res.status(408).set('Connection', 'close').json({ code: 100, error: 'the request body arrived too slowly' });
  }
  if (arriving.size === 0) { clearInterval(sweeper); sweeper = null; }
}
let sweeper = null;

/** Watches every request that has a body (any route) for its minimum rate. */
function watchBody(req, res, next) {
  const hasBody = Number(req.get('Content-Length')) > 0 || req.get('Transfer-Encoding') !== undefined;
  if (hasBody && config.minBodyBytesPerSecond > 0) {
    arriving.add({ req, res, start: Date.now(), base: req.socket.bytesRead });
    if (!sweeper) sweeper = setInterval(sweep, SWEEP_MS).unref();
  }
  next();
}

function refuse(req, res, status, body) {
  const drainUpTo = config.mediaBodyBytes;
  res.status(status).json(body);
  // The rest of the body is read and thrown away (closing at once would reset the connection
  // before a client still sending has read the answer), up to the largest body any call may
  // have, after which the connection is cut.
  let seen = 0;
  req.on('data', (chunk) => {
    seen += chunk.length;
    if (seen > drainUpTo) req.socket.destroy();
  });
  req.resume();
}

function hasKeys(req) {
  if (req.get('X-Parse-Application-Id') !== config.appId) return false;
  // The master key is checked by Parse Server itself (and only accepted from this machine).
  return req.get('X-Parse-REST-API-Key') === config.restKey || !!req.get('X-Parse-Master-Key');
}

// Found with indexOf, which scans natively: a byte-by-byte loop costs more than the parse of a
// screenshot's body.
function countContainers(chunk) {
  let n = 0;
  for (const open of [0x5b, 0x7b]) {
    for (let i = chunk.indexOf(open); i !== -1; i = chunk.indexOf(open, i + 1)) n += 1;
  }
  return n;
}

function bodyGuard(req, res, next) {
  if (req.method !== 'POST' && req.method !== 'PUT') return next();
  const fn = /^\/functions\/([A-Za-z0-9_]+)$/.exec(req.path);
  const isMedia = !!fn && MEDIA_FUNCTIONS.has(fn[1]);
  const limit = isMedia ? config.mediaBodyBytes : config.smallBodyBytes;
  const maxContainers = isMedia ? MAX_CONTAINERS_MEDIA : MAX_CONTAINERS_SMALL;
  if (!hasKeys(req)) return refuse(req, res, 403, { error: 'unauthorized' });
  const declared = req.get('Content-Length') === undefined ? null : Number(req.get('Content-Length'));
  if (declared !== null && !(declared <= limit)) {
    return refuse(req, res, 413, { code: 130, error: `the request body is larger than ${limit} bytes` });
  }
  const bytes = declared === null ? limit : declared;
  // Behind HAProxy this is the client's address, not HAProxy's (transport.viaProxySocket).
  const address = req.ip || '';
  if (!reserve(address, bytes)) {
    res.setHeader('Retry-After', '5');
    return refuse(req, res, 503, { code: 100, error: 'the server is busy: try again shortly' });
  }
  let released = false;
  const release = () => { if (!released) { released = true; unreserve(address, bytes); } };
  res.on('close', release);

  const chunks = [];
  let size = 0;
  let containers = 0;
  let failed = false;
  const fail = (status, body) => {
    failed = true;
    chunks.length = 0;
    release();
    req.removeAllListeners('data');
    refuse(req, res, status, body);
  };
  req.on('data', (chunk) => {
    if (failed) return;
    size += chunk.length;
    if (size > limit) return fail(413, { code: 130, error: `the request body is larger than ${limit} bytes` });
    containers += countContainers(chunk);
    if (containers > maxContainers) return fail(400, { code: 107, error: 'the request body is not the shape of this call' });
    chunks.push(chunk);
  });
  req.on('end', () => {
    if (failed) return;
    const text = Buffer.concat(chunks, size).toString('utf8');
    chunks.length = 0;
    if (size === 0) { req.body = {}; return next(); }
    try {
      req.body = JSON.parse(text);
    } catch (e) {
      release();
      return res.status(400).json({ code: 107, error: 'the request body is not valid JSON' });
    }
    return next();
  });
  req.on('error', release);
  return undefined;
}

module.exports = { bodyGuard, watchBody, MEDIA_FUNCTIONS };
