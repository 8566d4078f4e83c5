'use strict';
// Reference backend: Parse Server on PostgreSQL, bound to loopback, with the SDK's cloud functions.
process.env.PARSE_SERVER_LOGS_FOLDER = process.env.PARSE_SERVER_LOGS_FOLDER || 'null';
require('./log').oneLineConsole();
const fs = require('fs');
const path = require('path');
const express = require('express');
const { ParseServer } = require('parse-server');
const config = require('./config');
const media = require('./cloud/lib/media');
const db = require('./cloud/lib/db');
const tokens = require('./cloud/lib/tokens');
const { schemaDefinitions } = require('./cloud/schema');
const { bodyGuard, watchBody } = require('./guard');
const transport = require('./transport');
const researchConsole = require('./console');

// Only these routes of the Parse mount are reachable from outside the process. Everything a
// device does goes through cloud functions; the generic class, schema, file, push and config
// routes stay closed so that no client can read or write records directly.
const FUNCTION_NAME = '[A-Za-z][A-Za-z0-9_]{0,63}';
const ALLOWED = [
  { method: 'POST', re: new RegExp(`^/functions/${FUNCTION_NAME}$`) },
  { method: 'GET', re: /^\/health$/ },
  { method: 'POST', re: /^\/login$/ },
  { method: 'POST', re: /^\/logout$/ },
];
// The same routes for Parse Server's own allow list, a second lock should a route ever slip past
// the guard.
const PARSE_ROUTES = [`functions/${FUNCTION_NAME}`, 'health', 'login', 'logout'];

function routeGuard(req, res, next) {
  const p = req.path;
  if (ALLOWED.some((r) => r.method === req.method && r.re.test(p))) return next();
  res.status(404).json({ code: 141, error: 'not found' });
}

async function main() {
  const masterKey = config.readSecret('master.key');
  const dbPassword = config.readSecret('db.password');
  const redisPassword = config.readSecret('redis.password');
  if (!masterKey || !dbPassword || !redisPassword) {
    console.error('state folder is not initialised (master.key / db.password / redis.password missing): run backend.sh start');
    process.exit(2);
  }
  media.init();

  const app = express();
  app.disable('x-powered-by');
  app.set('trust proxy', transport.viaProxySocket);
  const httpServer = transport.createServer(app);
  // Behind HAProxy a process also listens on a socket of the run folder, for HAProxy only.
  const socketServer = process.env.VLD_INSTANCE_SOCKET ? transport.createServer(app) : null;

  // Every rate limit counts in Redis, so that all processes count together, each in a database of
  // its own: Parse's Redis store names a counter by the key alone (an address, a user id), so two
  // limits in one database would count each other's requests. Parse leaves callers at 127.0.0.1
  // out unless told to count internal requests; here they count like anyone else (requests with
  // the master key, which only this machine's tools hold, still do not).
  const perMinute = (requestCount, database, route) => (requestCount > 0 ? [{
    ...route, requestTimeWindow: 60 * 1000, requestCount, errorResponseMessage: 'Too many requests.',
    includeInternalRequests: true,
    redisUrl: `redis://:${encodeURIComponent(redisPassword)}@127.0.0.1:${config.redisPort}/${database}`,
  }] : []);
  // A call without a session counts once per limit, each in its own database; express-rate-limit
  // tells stores apart by their class alone and reports that as counted twice, once a process.
  const logError = console.error;
  console.error = (...args) => { if (!(args[0] && args[0].code === 'ERR_ERL_DOUBLE_COUNT')) logError(...args); };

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
    cacheAdapter: tokens.cacheAdapter,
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
    // One log record per line: messages quote what callers sent.
    jsonLogs: true,
    routeAllowList: PARSE_ROUTES,
    // Calls per minute per client address, per signed-in user (a device's own user, once it has
    // a session; until then its address) and sign-ins per address.
    rateLimit: [
      ...perMinute(config.rateLimitPerAddress, 0, { requestPath: '/functions/*name', zone: 'ip' }),
      ...perMinute(config.rateLimitPerDevice, 1, { requestPath: '/functions/*name', zone: 'user' }),
      ...perMinute(config.rateLimitLogin, 2, { requestPath: '/login', zone: 'ip' }),
    ],
    accountLockout: config.loginLockoutAttempts > 0 ? {
      threshold: config.loginLockoutAttempts, duration: config.loginLockoutMinutes, unlockOnPasswordReset: false,
    } : undefined,
    passwordPolicy: {
      validatorPattern: /^[\s\S]{12,}$/, doNotAllowUsername: true,
      validationError: 'a password needs at least 12 characters and must not contain the user name',
    },
  });
  await parse.start();
  await db.setup();
  // Parse's app is an Express app of its own, which announces itself unless told not to.
  parse.app.disable('x-powered-by');
  // Once Parse's app exists, Cloud Code reaches Parse in this process. The devices' calls do not
  // depend on the console: a console that cannot prepare itself is logged.
  await researchConsole.setup().catch((e) => console.error(`console setup failed: ${e && e.message ? e.message : e}`));

  app.use(watchBody);
  researchConsole.mount(app, { parseApp: parse.app });
  app.get('/media/:name', media.serveSigned);
  app.use('/public', express.static(path.join(__dirname, 'public'), {
    index: false,
    setHeaders: (res, file) => {
      res.setHeader('X-Content-Type-Options', 'nosniff');
      res.setHeader('Content-Security-Policy', media.CSP);
      res.setHeader('Content-Disposition', `inline; filename="${path.basename(file).replace(/[^\w.-]/g, '_')}"`);
    },
  }));
  app.use(config.mountPath, routeGuard, bodyGuard, parse.app);
  app.use((req, res) => res.status(404).json({ code: 141, error: 'not found' }));

  const cannotListen = (where) => (e) => {
    console.error(`backend cannot listen on ${where}: ${e.message}`);
    process.exit(1);
  };
  httpServer.on('error', cannotListen(`${config.host}:${config.listenPort}`));
  if (socketServer) {
    socketServer.on('error', cannotListen(process.env.VLD_INSTANCE_SOCKET));
    await new Promise((resolve) => transport.listenOnSocket(socketServer, process.env.VLD_INSTANCE_SOCKET, resolve));
  }
  httpServer.listen(config.listenPort, config.host, () => {
    // Written once listening, so that a pid file always names a server that owns the port.
    if (process.env.VLD_SERVER_PID_FILE) fs.writeFileSync(process.env.VLD_SERVER_PID_FILE, `${process.pid}\n`);
    console.log(`backend listening on http://${config.host}:${config.listenPort}${config.mountPath}/`);
  });

  const shutdown = async () => {
    httpServer.close();
    if (socketServer) socketServer.close();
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
