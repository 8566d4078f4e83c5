'use strict';
/* global Parse */
// Registers a cloud function. Input errors are Parse errors with code 141 and a message; any
// other failure is logged without the request body and answered with a generic message.
// Calls per device are counted by Parse Server's rate limit on the caller's user (server.js),
// after its session token is checked: a devId in a body proves nothing.

function define(name, handler) {
  Parse.Cloud.define(name, async (request) => {
    const body = request.params;
    if (body === null || typeof body !== 'object' || Array.isArray(body)) {
      throw new Parse.Error(Parse.Error.SCRIPT_FAILED, 'the body must be a JSON object');
    }
    try {
      return await handler(body, request);
    } catch (e) {
      if (e instanceof Parse.Error) {
        // A missing device credential keeps Parse's own code: the SDK registers again on it.
        if (e.code === Parse.Error.SCRIPT_FAILED || e.code === Parse.Error.INVALID_SESSION_TOKEN) throw e;
        console.error(`${name}: ${e.code} ${e.message}`);
        throw new Parse.Error(Parse.Error.SCRIPT_FAILED, `${name} failed: ${e.message}`);
      }
      console.error(`${name}: ${e && e.stack ? e.stack : e}`);
      throw new Parse.Error(Parse.Error.SCRIPT_FAILED, `${name} failed: internal error`);
    }
  });
}

module.exports = { define };
