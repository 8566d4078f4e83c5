'use strict';
// Settings of the reference backend, read from the environment and the state folder.
// backend.sh exports the same variables, so the server, the tools and the tests agree.
const fs = require('fs');
const path = require('path');

const stateDir = process.env.VLD_BACKEND_STATE || '/tmp/vld-backend';
const port = Number(process.env.VLD_BACKEND_PORT || 1337);
const pgPort = Number(process.env.VLD_PG_PORT || 55432);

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
  pgPort,
  host: '127.0.0.1',
  mountPath: '/parse',
  appId: process.env.VLD_PARSE_APP_ID || 'Rb7Tq2KxLm9VcW4nPz3H',
  restKey: process.env.VLD_PARSE_REST_KEY || 'Gd5Jh8QsYt1XfM6kNa2E',
  // Address under which media links are handed out to devices.
  publicUrl: (process.env.VLD_PUBLIC_URL || `http://127.0.0.1:${port}`).replace(/\/+$/, ''),
  mediaDir: path.join(stateDir, 'media'),
  readSecret,
  // Largest request body the server accepts at all (screen recordings are the biggest bodies).
  maxBodySize: '64mb',
};
