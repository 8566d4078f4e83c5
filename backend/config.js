'use strict';
// Settings of the reference backend, read from the environment and the state folder.
// backend.sh exports the same variables, so the server, the tools and the tests agree.
const fs = require('fs');
const path = require('path');

const stateDir = process.env.VLD_BACKEND_STATE || '/var/lib/vld-backend';
// The public port; one server process of several listens on its own port (VLD_INSTANCE_PORT)
// behind the load balancer on the public one.
const port = Number(process.env.VLD_BACKEND_PORT || 1337);
const listenPort = Number(process.env.VLD_INSTANCE_PORT || port);
const pgPort = Number(process.env.VLD_PG_PORT || 55432);
const envNumber = (name, fallback) => {
  const n = Number(process.env[name]);
  return process.env[name] !== undefined && process.env[name] !== '' && Number.isFinite(n) && n >= 0 ? n : fallback;
};

function readSecret(name) {
  const file = path.join(stateDir, name);
  try {
    return fs.readFileSync(file, 'utf8').trim();
  } catch (e) {
    return '';
  }
}

module.exports = {
  stateDir,
  port,
  listenPort,
  pgPort,
  pgHost: '127.0.0.1',
  host: '127.0.0.1',
  dbPoolSize: envNumber('VLD_DB_POOL', 10),
  mountPath: '/parse',
  appId: process.env.VLD_PARSE_APP_ID || 'Rb7Tq2KxLm9VcW4nPz3H',
  restKey: process.env.VLD_PARSE_REST_KEY || 'Gd5Jh8QsYt1XfM6kNa2E',
  // Address under which media links are handed out to devices.
  publicUrl: (process.env.VLD_PUBLIC_URL || `http://127.0.0.1:${port}`).replace(/\/+$/, ''),
  mediaDir: path.join(stateDir, 'media'),
  // server.log is renamed to server.log.1 (and so on, the oldest dropped) when it reaches this
  // size: every refused call can write a line, so its size must not be up to callers.
  logMaxBytes: envNumber('VLD_LOG_MAX_BYTES', 10 * 1024 * 1024),
  logKeep: envNumber('VLD_LOG_KEEP', 5),
  readSecret,
  // Request bodies: the four media calls carry Base64 files; every other call is small.
  mediaBodyBytes: envNumber('VLD_MEDIA_BODY_BYTES', 64 * 1024 * 1024),
  smallBodyBytes: envNumber('VLD_SMALL_BODY_BYTES', 2 * 1024 * 1024),
  // Bytes of request bodies one process holds at once; more waiting bodies are refused (503).
  inflightBodyBytes: envNumber('VLD_INFLIGHT_BODY_BYTES', 160 * 1024 * 1024),
  // Of those, what one client address may hold: one media body, so that a few hundred slow
  // bodies from one address leave the rest of the budget to everyone else.
  inflightBodyBytesPerAddress: envNumber('VLD_INFLIGHT_BODY_BYTES_PER_ADDRESS', 64 * 1024 * 1024),
  // A request's head must arrive within this, and after it the body at this average rate or
  // better: 64 MB at 32 KB/s is a 256 kbit/s uplink, slower than any real upload finishes.
  headersTimeoutMs: envNumber('VLD_HEADERS_TIMEOUT_S', 10) * 1000,
  minBodyBytesPerSecond: envNumber('VLD_MIN_BODY_RATE', 32 * 1024),
  // Open connections per client address, here and in HAProxy.
  connectionsPerAddress: envNumber('VLD_CONN_PER_ADDRESS', 256),
  // Requests per minute per client address and per device (0: no limit).
  rateLimitPerAddress: envNumber('VLD_RATE_PER_ADDRESS', 6000),
  rateLimitPerDevice: envNumber('VLD_RATE_PER_DEVICE', 6000),
  // Sign-ins per minute per address; failed sign-ins after which an account is locked, and for
  // how long (minutes).
  rateLimitLogin: envNumber('VLD_RATE_LOGIN', 10),
  loginLockoutAttempts: envNumber('VLD_LOGIN_LOCKOUT_ATTEMPTS', 5),
  loginLockoutMinutes: envNumber('VLD_LOGIN_LOCKOUT_MINUTES', 15),
  // The shared store of the rate limits, so that N processes count as one.
  redisPort: Number(process.env.VLD_REDIS_PORT || 56379),
  // Screen names a product may number; later names are kept in logs without a view id.
  maxViewsPerProduct: envNumber('VLD_MAX_VIEWS', 5000),
  // New screen names one device may number, and custom titles one device may add: an app with
  // many screens has a few hundred, so a device past these is not a real app's.
  maxNewViewsPerDevice: envNumber('VLD_MAX_NEW_VIEWS_PER_DEVICE', 300),
  maxCustomTitlesPerDevice: envNumber('VLD_MAX_TITLES_PER_DEVICE', 100),
  // Devices a product may register per day; bounds what one caller gains by making devices.
  newDevicesPerProductDay: envNumber('VLD_NEW_DEVICES_PER_PRODUCT_DAY', 50000),
  // Stored media per device and per product.
  quotaDeviceBytes: envNumber('VLD_QUOTA_DEVICE_BYTES', 1024 * 1024 * 1024),
  quotaDeviceFiles: envNumber('VLD_QUOTA_DEVICE_FILES', 10000),
  quotaProductBytes: envNumber('VLD_QUOTA_PRODUCT_BYTES', 200 * 1024 * 1024 * 1024),
};
