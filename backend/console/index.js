'use strict';
// The research team's web console at /console/: static pages and a JSON API under /console/api/.
// Pages hold no data of their own; every figure comes from the API, which checks the caller's
// session and role before any query runs.
const path = require('path');
const express = require('express');
const auth = require('./auth');
const surveys = require('./surveys');
const participants = require('./participants');
const screens = require('./screens');
const forum = require('./forum');
const tasks = require('./tasks');
const catalogue = require('./catalogue');
const intercepts = require('./intercepts');
const imports = require('./imports');
const summary = require('./summary');
const { route } = require('./http');

// Scripts and styles come from this server only, as files; nothing may frame the console.
const CSP = [
  "default-src 'none'", "script-src 'self'", "style-src 'self'", "img-src 'self' blob:", "media-src 'self'",
  "connect-src 'self'", "font-src 'self'", "form-action 'self'", "base-uri 'none'", "frame-ancestors 'none'",
].join('; ');

function securityHeaders(req, res, next) {
  res.setHeader('Content-Security-Policy', CSP);
  res.setHeader('X-Content-Type-Options', 'nosniff');
  res.setHeader('X-Frame-Options', 'DENY');
  res.setHeader('Referrer-Policy', 'no-referrer');
  res.setHeader('Cross-Origin-Opener-Policy', 'same-origin');
  res.setHeader('Cross-Origin-Resource-Policy', 'same-origin');
  next();
}

const STATIC = path.join(__dirname, 'static');
const ECHARTS = require.resolve('echarts/dist/echarts.min.js');

function staticFiles() {
  const r = express.Router();
  const opts = { index: false, dotfiles: 'deny', setHeaders: (res) => res.setHeader('Cache-Control', 'no-cache') };
  r.get('/static/echarts.min.js', (req, res) => res.set('Cache-Control', 'public, max-age=86400').sendFile(ECHARTS));
  r.use('/static', express.static(STATIC, opts));
  r.get('/', (req, res) => res.set('Cache-Control', 'no-store').sendFile(path.join(STATIC, 'index.html')));
  return r;
}

function api(parseApp) {
  const r = express.Router();
  const small = express.json({ limit: '64kb' });
  const picture = express.json({ limit: '8mb' });
  // A pack file travels as text inside JSON, where escaping may make it several times larger.
  const packFile = express.json({ limit: '6mb' });
  const op = auth.operatorOnly;
  r.use((req, res, next) => { res.setHeader('Cache-Control', 'no-store'); next(); });
  r.post('/login', small, auth.login(parseApp));
  r.use(auth.signedIn);
  r.post('/logout', auth.logout);
  r.get('/me', auth.me);
  r.get('/products', catalogue.products);
  r.get('/media/:name', catalogue.media);

  r.get('/packs', surveys.packs);
  r.get('/packs/example.json', imports.example);
  r.post('/packs/import', op, packFile, imports.importPack);
  r.get('/packs/:packId/results', surveys.results);
  r.get('/packs/:packId/open', surveys.openAnswers);
  r.get('/packs/:packId/gallery', surveys.gallery);
  r.get('/packs/:packId/responses', surveys.responses);
  r.get('/packs/:packId/export.csv', surveys.exportCsv);
  r.get('/packs/:packId/codebook.csv', surveys.codebookCsv);
  r.get('/packs/:packId/export.json', surveys.exportJson);

  r.get('/participants', participants.list);
  r.get('/participants/:devId', participants.one);
  r.get('/participants/:devId/export', participants.exportOne);
  r.post('/participants/:devId/erase', small, op, participants.erase);

  r.get('/screens', screens.list);
  r.post('/screens/:viewId/reject', small, op, screens.reject);
  r.post('/screens/:viewId/replace', picture, op, screens.replace);

  r.get('/forum', forum.campaigns);
  r.get('/forum/sections/:sectionId', forum.section);
  r.post('/forum/posts/:postId/:action', small, op, forum.moderatePost);
  r.post('/forum/comments/:commentId/:action', small, op, forum.moderateComment);

  r.get('/intercepts', intercepts.intercepts);
  r.get('/recordings', intercepts.recordings);

  r.get('/tasks', tasks.list);
  r.post('/tasks/cooldown', small, op, tasks.setCooldown);
  r.post('/tasks/:kind/:taskId', small, op, tasks.setActive);
  r.post('/tasks/:kind/:taskId/limits', small, op, tasks.setLimits);

  r.get('/team', op, auth.team);
  r.post('/team', small, op, auth.addMember);
  r.post('/team/:userId/remove', small, op, auth.removeMember);
  r.get('/audit', op, auth.auditLog);
  r.use((req, res) => res.status(404).json({ error: 'not found' }));
  // A body that is not JSON, or too large, is answered here rather than by Express's HTML page.
  // eslint-disable-next-line no-unused-vars
  r.use((err, req, res, next) => res.status(err.status && err.status < 500 ? err.status : 400)
    .json({ error: err.type === 'entity.too.large' ? 'the request is too large' : 'the request body is not acceptable' }));
  return r;
}

/** Mounts the console on the backend's app; `parseApp` is Parse Server's own app (for sign-in). */
function mount(app, { parseApp }) {
  app.use('/console', securityHeaders);
  app.get(/^\/console$/, (req, res) => res.redirect(301, '/console/'));
  app.use('/console', staticFiles());
  app.use('/console/api', api(parseApp));
  app.use('/console', route(async (req, res) => res.status(404).json({ error: 'not found' })));
}

/** The console's tables and accounts, and the survey summary it reads figures from. */
async function setup() {
  await auth.setup();
  await summary.setup();
  summary.keepFresh();
}

module.exports = { mount, setup };
