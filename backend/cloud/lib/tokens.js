'use strict';
// Parse's cache of session tokens. Parse looks up the session behind a token (two queries) and
// keeps the user it found for a while, in each process. A device's user is kept for minutes: the
// device record is read on every one of its calls anyway and must name that user, and an erased
// device has none, so an erased device's token is refused by every process at once whatever a
// cache holds; an expired session is refused on a cached user too. A person's account (forum
// administrators) keeps Parse's few seconds, so that signing out on one process soon holds on
// every other.
const config = require('../../config');

const PERSON_MS = 5 * 1000;
const DEVICE_MS = 15 * 60 * 1000;
const MAX_ENTRIES = 20000;

/**
 * Parse's cache adapter interface over a map whose entries expire, the oldest dropped first when
 * it is full. (Parse's own in-memory adapter gives every entry the same lifetime.)
 */
class TokenCache {
  constructor() {
    this.entries = new Map(); // key -> {value, until}
  }

  get(key) {
    const hit = this.entries.get(key);
    if (hit && hit.until > Date.now()) return Promise.resolve(hit.value);
    if (hit) this.entries.delete(key);
    return Promise.resolve(null);
  }

  put(key, value, ttl) {
    const ms = ttl === undefined ? (value && value.devId ? DEVICE_MS : PERSON_MS) : ttl;
    this.entries.delete(key);
    this.entries.set(key, { value, until: Date.now() + ms });
    if (this.entries.size > MAX_ENTRIES) this.entries.delete(this.entries.keys().next().value);
    return Promise.resolve();
  }

  del(key) {
    this.entries.delete(key);
    return Promise.resolve();
  }

  clear() {
    this.entries.clear();
    return Promise.resolve();
  }
}

const cacheAdapter = new TokenCache();

/**
 * Keeps a device's session token as Parse keeps one it looked up itself (its cache key, the user
 * as Parse reads it, and when the session expires), so that the device's next call on this process
 * needs no lookup.
 */
function remember(token, expiresAt, { userId, devId, productKey }) {
  cacheAdapter.put(`${config.appId}:user:${token}`, {
    objectId: userId, username: `device:${productKey}:${devId}`, devId, productKey,
    ACL: { [userId]: { read: true, write: true } }, className: '_User', sessionToken: token,
    expiresAt: expiresAt.toISOString(),
  });
}

module.exports = { cacheAdapter, remember };
