'use strict';
/* global Parse */
// Registers a cloud function. Input errors are Parse errors with code 141 and a message; any
// other failure is logged without the request body and answered with a generic message.

const config = require('../../config');

// Calls per device and minute, counted in this process (as Parse Server counts its per-address
// limit): with several processes a device may reach each of them up to the limit.
const WINDOW_MS = 60 * 1000;
let window = { start: 0, counts: new Map() };

function overDeviceLimit(body) {
  if (!(config.rateLimitPerDevice > 0) || typeof body.devId !== 'string' || typeof body.aKey !== 'string') return false;
  const now = Date.now();
  if (now - window.start >= WINDOW_MS) window = { start: now, counts: new Map() };
  const key = `${body.aKey}\n${body.devId}`;
  const n = (window.counts.get(key) || 0) + 1;
  window.counts.set(key, n);
  return n > config.rateLimitPerDevice;
}

function define(name, handler) {
  Parse.Cloud.define(name, async (request) => {
    const body = request.params;
    if (body === null || typeof body !== 'object' || Array.isArray(body)) {
      throw new Parse.Error(Parse.Error.SCRIPT_FAILED, 'the body must be a JSON object');
    }
    if (!request.master && overDeviceLimit(body)) throw new Parse.Error(Parse.Error.CONNECTION_FAILED, 'Too many requests.');
    try {
      return await handler(body, request);
    } catch (e) {
      if (e instanceof Parse.Error) {
        if (e.code === Parse.Error.SCRIPT_FAILED) throw e;
        console.error(`${name}: ${e.code} ${e.message}`);
        throw new Parse.Error(Parse.Error.SCRIPT_FAILED, `${name} failed: ${e.message}`);
      }
      console.error(`${name}: ${e && e.stack ? e.stack : e}`);
      throw new Parse.Error(Parse.Error.SCRIPT_FAILED, `${name} failed: internal error`);
    }
  });
}

module.exports = { define };
