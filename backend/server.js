'use strict';
// Reference backend: Parse Server on PostgreSQL, bound to loopback, with the SDK's cloud functions.
process.env.PARSE_SERVER_LOGS_FOLDER = process.env.PARSE_SERVER_LOGS_FOLDER || 'null';
const fs = require('fs');
const http = require('http');
const path = require('path');
const express = require('express');
const { ParseServer } = require('parse-server');
const config = require('./config');
const media = require('./cloud/lib/media');
const db = require('./cloud/lib/db');
const { schemaDefinitions } = require('./cloud/schema');
const { bodyGuard } = require('./guard');

// Only these routes of the Parse mount are reachable from outside the process. Everything a
// device does goes through cloud functions; the generic class, schema, file, push and config
// routes stay closed so that no client can read or write records directly.
const ALLOWED = [
  { method: 'POST', re: /^\/functions\/[A-Za-z][A-Za-z0-9_]{0,63}$/ },
  { method: 'GET', re: /^\/health$/ },
  { method: 'POST', re: /^\/login$/ },
  { method: 'POST', re: /^\/logout$/ },
];

function routeGuard(req, res, next) {
  const p = req.path;
  if (ALLOWED.some((r) => r.method === req.method && r.re.test(p))) return next();
  res.status(404).json({ code: 141, error: 'not found' });
}

async function main() {
  const masterKey = config.readSecret('master.key');
  const dbPassword = config.readSecret('db.password');
  if (!masterKey || !dbPassword) {
    console.error('state folder is not initialised (master.key / db.password missing): run backend.sh start');
    process.exit(2);
  }
  media.init();

  const app = express();
  app.disable('x-powered-by');
  // Behind the load balancer on this machine the client's address comes from X-Forwarded-For.
  app.set('trust proxy', 'loopback');
  const httpServer = http.createServer(app);

  const parse = new ParseServer({
    appId: config.appId,
    restAPIKey: config.restKey,
    masterKey,
    masterKeyIps: ['127.0.0.1', '::1'],
    maintenanceKeyIps: ['127.0.0.1', '::1'],
    databaseURI: `postgres://vld:${encodeURIComponent(dbPassword)}@127.0.0.1:${config.pgPort}/vld`,
    cloud: path.join(__dirname, 'cloud', 'main.js'),
    serverURL: `http://127.0.0.1:${config.listenPort}${config.mountPath}`,
    publicServerURL: `${config.publicUrl}${config.mountPath}`,
    mountPath: config.mountPath,
    directAccess: true,
    allowClientClassCreation: false,
    enforcePrivateUsers: true,
    enableAnonymousUsers: false,
    fileUpload: {
      enableForPublic: false, enableForAnonymousUser: false, enableForAuthenticatedUser: false, allowedFileUrlDomains: [],
    },
    readOnlyMasterKeyIps: ['127.0.0.1', '::1'],
    allowAggregationForReadOnlyMasterKey: false,
    pages: { encodePageParamHeaders: true },
    requestComplexity: {
      includeDepth: 10, includeCount: 100, subqueryDepth: 10, queryDepth: 10,
      graphQLDepth: 20, graphQLFields: 200, batchRequestLimit: 100,
    },
    protectedFieldsOwnerExempt: false,
    protectedFieldsTriggerExempt: true,
    protectedFieldsSaveResponseExempt: false,
    installation: { duplicateDeviceTokenActionEnforceAuth: true },
    maxUploadSize: config.mediaBodyBytes,
    logLevel: process.env.VLD_LOG_LEVEL || 'warn',
    // Function inputs carry contact details and media; never write them to the log.
    logLevels: { cloudFunctionSuccess: 'silent', cloudFunctionError: 'silent' },
    verbose: false,
    schema: { definitions: schemaDefinitions, lockSchemas: false, strict: true, keepUnknownIndexes: true },
    sessionLength: 24 * 3600,
    // Requests per minute per client address; per device is counted by the cloud functions.
    rateLimit: config.rateLimitPerAddress > 0 ? [{
      requestPath: '/functions/*name', requestTimeWindow: 60 * 1000, requestCount: config.rateLimitPerAddress,
      zone: 'ip', errorResponseMessage: 'Too many requests.',
    }] : [],
  });
  await parse.start();
  await db.setup();

  app.get('/media/:name', media.serveSigned);
  app.use('/public', express.static(path.join(__dirname, 'public'), {
    index: false,
    setHeaders: (res) => res.setHeader('X-Content-Type-Options', 'nosniff'),
  }));
  app.use(config.mountPath, routeGuard, bodyGuard, parse.app);
  app.use((req, res) => res.status(404).json({ code: 141, error: 'not found' }));

  httpServer.on('error', (e) => {
    console.error(`backend cannot listen on ${config.host}:${config.listenPort}: ${e.message}`);
    process.exit(1);
  });
  httpServer.listen(config.listenPort, config.host, () => {
    // Written once listening, so that a pid file always names a server that owns the port.
    if (process.env.VLD_SERVER_PID_FILE) fs.writeFileSync(process.env.VLD_SERVER_PID_FILE, `${process.pid}\n`);
    console.log(`backend listening on http://${config.host}:${config.listenPort}${config.mountPath}/`);
  });

  const shutdown = async () => {
    httpServer.close();
    try { await parse.handleShutdown(); } catch (e) { /* already closed */ }
    await db.close();
    process.exit(0);
  };
  process.on('SIGTERM', shutdown);
  process.on('SIGINT', shutdown);
}

main().catch((e) => {
  console.error('backend failed to start:', e && e.message ? e.message : e);
  process.exit(1);
});
