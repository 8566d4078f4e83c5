'use strict';
// What the backend's benchmarks share: the running backend's address and keys, the product they
// use, one call the way the SDK sends it, and percentiles.
const PORT = Number(process.env.VLD_BACKEND_PORT || 1337);
const URL_BASE = `http://127.0.0.1:${PORT}/parse/functions/`;
const HEADERS = {
  'X-Parse-REST-API-Key': process.env.VLD_PARSE_REST_KEY || 'Gd5Jh8QsYt1XfM6kNa2E',
  'X-Parse-Application-Id': process.env.VLD_PARSE_APP_ID || 'Rb7Tq2KxLm9VcW4nPz3H',
  'Content-Type': 'application/json',
};
// The contract-test product, so that the demo product's report stays free of benchmark devices.
const PRODUCT = 'vld-test-product';
const CLIENT = 'vld-demo-client';

async function call(fn, body) {
  const res = await fetch(URL_BASE + fn, { method: 'POST', headers: HEADERS, body: JSON.stringify(body, null, 2) });
  const json = await res.json();
  if (!('result' in json)) throw new Error(`${fn}: ${JSON.stringify(json)}`);
  return json.result;
}

/** The p-th percentile of a sorted list. */
function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

module.exports = { PRODUCT, CLIENT, call, percentile };
