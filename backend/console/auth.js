'use strict';
// Who may use the console. Research team accounts are Parse users in the role "researcher"
// (reads) or "operator" (also erases, moderates and changes tasks). A password is checked by
// Parse's own /login, with its rate limit and account lockout, run in this process for the
// caller's own address; the Parse session it makes never leaves the server. The browser holds a
// console session id in an HttpOnly, SameSite=Strict cookie limited to /console, and sends the
// session's CSRF token in a header with every change. Every API request looks its session, user
// and role up in the database, so a role taken away or a session ended holds on every process
// at once.
/* global Parse */
const crypto = require('crypto');
const config = require('../config');
const db = require('../cloud/lib/db');
const { fail, route, text } = require('./http');

const COOKIE = 'vld_console';
const SESSION_HOURS = 12;
const ROLES = ['researcher', 'operator'];
const FIRST_OPERATOR = 'console-operator';
const MASTER = { useMasterKey: true };
const USERNAME_RE = /^[A-Za-z0-9._@-]{3,64}$/;

const SETUP = [
  `CREATE TABLE IF NOT EXISTS vld_console_session (
     id_hash text PRIMARY KEY, user_id text NOT NULL, parse_session text NOT NULL, csrf text NOT NULL,
     created_at timestamptz NOT NULL DEFAULT now(), expires_at timestamptz NOT NULL)`,
  'CREATE INDEX IF NOT EXISTS vld_console_session_user ON vld_console_session (user_id)',
  `CREATE TABLE IF NOT EXISTS vld_console_audit (
     id bigserial PRIMARY KEY, at timestamptz NOT NULL DEFAULT now(), user_id text NOT NULL, username text NOT NULL,
     action text NOT NULL, product_key text, target text, detail jsonb)`,
];

const hash = (value) => crypto.createHash('sha256').update(value, 'utf8').digest('hex');

/**
 * Tables of the console, and its two roles and first operator account when missing. The
 * operator's password is the one backend.sh wrote into the state folder; an account that exists
 * already is left as it is. Several processes starting together take turns.
 */
async function setup() {
  await db.locked('vld:console-setup', async (t) => {
    for (const sql of SETUP) await t.none(sql);
  });
  await db.locked('vld:console-accounts', async () => {
    const roles = {};
    for (const name of ROLES) roles[name] = await roleNamed(name);
    const password = config.readSecret('console-operator.password');
    if (!password) return;
    const existing = await new Parse.Query(Parse.User).equalTo('username', FIRST_OPERATOR).first(MASTER);
    if (existing) return;
    const user = new Parse.User();
    user.set({ username: FIRST_OPERATOR, password });
    await user.save(null, MASTER);
    roles.operator.getUsers().add(user);
    await roles.operator.save(null, MASTER);
  });
}

async function roleNamed(name) {
  const found = await new Parse.Query(Parse.Role).equalTo('name', name).first(MASTER);
  if (found) return found;
  // Nobody but the master key reads or changes a role.
  const role = new Parse.Role(name, new Parse.ACL());
  await role.save(null, MASTER);
  return role;
}

function cookieValue(req) {
  const header = req.headers.cookie || '';
  for (const part of header.split(';')) {
    const i = part.indexOf('=');
    if (i > 0 && part.slice(0, i).trim() === COOKIE) return part.slice(i + 1).trim();
  }
  return null;
}

function setCookie(req, res, value, maxAgeS) {
  const secure = req.secure ? '; Secure' : '';
  res.setHeader('Set-Cookie', `${COOKIE}=${value}; Path=/console; HttpOnly; SameSite=Strict; Max-Age=${maxAgeS}${secure}`);
}

// The session, its user and the user's console role, in one query. A device's own user, or a
// person without a console role, finds nothing here whatever session it holds.
const WHO_SQL = `
  SELECT s.user_id, s.csrf, s.parse_session, u.username,
         CASE WHEN bool_or(r.name = 'operator') THEN 'operator' WHEN bool_or(r.name = 'researcher') THEN 'researcher' END AS role
  FROM vld_console_session s
  JOIN "_Session" ps ON ps."objectId" = s.parse_session AND ps."expiresAt" > now()
  JOIN "_User" u ON u."objectId" = s.user_id AND u."devId" IS NULL
  JOIN "_Join:users:_Role" j ON j."relatedId" = u."objectId"
  JOIN "_Role" r ON r."objectId" = j."owningId" AND r.name IN ('researcher', 'operator')
  WHERE s.id_hash = $1 AND s.expires_at > now()
  GROUP BY s.user_id, s.csrf, s.parse_session, u.username`;

async function sessionOf(req) {
  const id = cookieValue(req);
  if (!id || !/^[A-Za-z0-9_-]{43}$/.test(id)) return null;
  const row = await db.connection().oneOrNone(WHO_SQL, [hash(id)]);
  return row && row.role ? { ...row, idHash: hash(id) } : null;
}

// The scheme is left out: behind a proxy that ends TLS the page is https while this process sees http.
function sameOrigin(req) {
  const origin = req.get('Origin');
  if (origin === undefined) return true;
  try {
    return new URL(origin).host === req.get('Host');
  } catch (e) {
    return false;
  }
}

function safeEqual(a, b) {
  const x = Buffer.from(String(a || ''), 'utf8');
  const y = Buffer.from(String(b || ''), 'utf8');
  return x.length === y.length && crypto.timingSafeEqual(x, y);
}

/**
 * Every API route but sign-in: a live session of a team member. A change (any method but GET)
 * also needs the session's CSRF token in X-Console-CSRF, a JSON body and, when the browser names
 * one, this origin.
 */
const signedIn = route(async (req, res, next) => {
  const who = await sessionOf(req);
  if (!who) fail(401, 'sign in first');
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    if (!sameOrigin(req) || !safeEqual(req.get('X-Console-CSRF'), who.csrf)) fail(403, 'the request did not come from the console');
    if (req.get('Content-Length') !== '0' && !req.is('application/json')) fail(415, 'send JSON');
  }
  req.who = who;
  next();
});

function operatorOnly(req, res, next) {
  if (!req.who || req.who.role !== 'operator') return res.status(403).json({ error: 'only an operator may do this' });
  return next();
}

async function audit(who, action, productKey, target, detail) {
  await db.connection().none('INSERT INTO vld_console_audit (user_id, username, action, product_key, target, detail) VALUES ($1, $2, $3, $4, $5, $6)',
    [who.user_id, who.username, action, productKey || null, target || null, detail === undefined ? null : JSON.stringify(detail)]);
}

/**
 * Sign-in. The name and password go to Parse's /login through Parse's own app in this process, so
 * its rate limit counts this caller's address and its lockout counts this account's failures.
 * What Parse answers is kept here: a session of a team member becomes a console session; any
 * other account's new session is ended at once and refused.
 */
function login(parseApp) {
  return route(async (req, res) => {
    if (!sameOrigin(req)) fail(403, 'the request did not come from the console');
    const username = text(req.body, 'username', { required: true, max: 128 });
    const password = req.body && req.body.password;
    if (typeof password !== 'string' || password.length === 0 || password.length > 256) fail(400, '"password" is required');
    await new Promise((resolve, reject) => {
      req.body = { username, password };
      req.url = '/login';
      req.originalUrl = `${config.mountPath}/login`;
      // Only the name and password reach Parse: no key, session or basic credentials of the caller's.
      for (const h of Object.keys(req.headers)) if (h.startsWith('x-parse-') || h === 'authorization') delete req.headers[h];
      req.headers['x-parse-application-id'] = config.appId;
      req.headers['x-parse-rest-api-key'] = config.restKey;
      res.json = (body) => {
        delete res.json;
        finishLogin(req, res, body).then(resolve, reject);
        return res;
      };
      parseApp.handle(req, res, (e) => reject(e || new Error('Parse did not answer the sign-in')));
    });
  });
}

async function finishLogin(req, res, body) {
  // Parse's app allows every origin; the console answers its own pages only.
  for (const h of ['Access-Control-Allow-Origin', 'Access-Control-Allow-Methods', 'Access-Control-Allow-Headers', 'Access-Control-Expose-Headers']) res.removeHeader(h);
  if (!body || typeof body.sessionToken !== 'string') {
    // Parse's refusal in its words (wrong password, locked account); too many attempts stay 429.
    if (res.statusCode !== 429) res.status(401);
    return res.json({ error: (body && body.error) || 'sign-in failed' });
  }
  const c = db.connection();
  const session = await c.oneOrNone('SELECT "objectId" FROM "_Session" WHERE "sessionToken" = $1', [body.sessionToken]);
  const role = await c.oneOrNone(`SELECT 1 AS ok FROM "_User" u
      JOIN "_Join:users:_Role" j ON j."relatedId" = u."objectId" JOIN "_Role" r ON r."objectId" = j."owningId"
      WHERE u."objectId" = $1 AND u."devId" IS NULL AND r.name IN ('researcher', 'operator') LIMIT 1`, [body.objectId]);
  if (!session || !role) {
    if (session) await c.none('DELETE FROM "_Session" WHERE "objectId" = $1', [session.objectId]);
    return res.status(403).json({ error: 'this account has no access to the console' });
  }
  const id = crypto.randomBytes(32).toString('base64url');
  const csrf = crypto.randomBytes(32).toString('base64url');
  await c.none('DELETE FROM vld_console_session WHERE expires_at < now()');
  await c.none(`INSERT INTO vld_console_session (id_hash, user_id, parse_session, csrf, expires_at)
      VALUES ($1, $2, $3, $4, now() + make_interval(hours => $5))`, [hash(id), body.objectId, session.objectId, csrf, SESSION_HOURS]);
  setCookie(req, res, id, SESSION_HOURS * 3600);
  res.status(200);
  return res.json({ signedIn: true });
}

const logout = route(async (req, res) => {
  await db.tx(async (t) => {
    await t.none('DELETE FROM vld_console_session WHERE id_hash = $1', [req.who.idHash]);
    await t.none('DELETE FROM "_Session" WHERE "objectId" = $1', [req.who.parse_session]);
  });
  setCookie(req, res, '', 0);
  res.json({ signedIn: false });
});

const me = route(async (req, res) => {
  res.json({ username: req.who.username, role: req.who.role, csrf: req.who.csrf });
});

// ---- team accounts (operators) ----

const team = route(async (req, res) => {
  const rows = await db.connection().any(`SELECT u."objectId" AS id, u.username, u."createdAt" AS created,
      array_agg(DISTINCT r.name ORDER BY r.name) AS roles,
      (SELECT max(s.created_at) FROM vld_console_session s WHERE s.user_id = u."objectId") AS last_sign_in
    FROM "_User" u JOIN "_Join:users:_Role" j ON j."relatedId" = u."objectId"
    JOIN "_Role" r ON r."objectId" = j."owningId" AND r.name IN ('researcher', 'operator')
    WHERE u."devId" IS NULL GROUP BY u."objectId" ORDER BY u.username`);
  res.json({ accounts: rows });
});

/** Adds an account (a generated password, shown once) or gives an existing person's account a role. */
const addMember = route(async (req, res) => {
  const username = text(req.body, 'username', { required: true, max: 64, pattern: USERNAME_RE });
  const roleName = text(req.body, 'role', { required: true, max: 16 });
  if (!ROLES.includes(roleName)) fail(400, '"role" must be researcher or operator');
  let user = await new Parse.Query(Parse.User).equalTo('username', username).first(MASTER);
  if (user && user.get('devId')) fail(400, 'a device account cannot join the research team');
  let password = null;
  if (!user) {
    // The password policy refuses a password that holds the user name.
    do password = crypto.randomBytes(18).toString('base64url'); while (password.includes(username));
    user = new Parse.User();
    user.set({ username, password });
    await user.save(null, MASTER);
  }
  for (const name of ROLES) {
    const role = await roleNamed(name);
    if (name === roleName) role.getUsers().add(user); else role.getUsers().remove(user);
    await role.save(null, MASTER);
  }
  await audit(req.who, 'team.add', null, username, { role: roleName, created: !!password });
  res.json({ username, role: roleName, password });
});

/** Takes an account's console roles away and ends its console sessions; the account itself stays. */
const removeMember = route(async (req, res) => {
  const userId = req.params.userId;
  if (!/^[A-Za-z0-9]{1,32}$/.test(userId)) fail(404, 'unknown account');
  if (userId === req.who.user_id) fail(400, 'an operator cannot remove their own access');
  const user = await new Parse.Query(Parse.User).get(userId, MASTER).catch(() => null);
  if (!user || user.get('devId')) fail(404, 'unknown account');
  for (const name of ROLES) {
    const role = await roleNamed(name);
    role.getUsers().remove(user);
    await role.save(null, MASTER);
  }
  await db.connection().none('DELETE FROM vld_console_session WHERE user_id = $1', [userId]);
  await audit(req.who, 'team.remove', null, user.get('username'));
  res.json({ removed: user.get('username') });
});

const auditLog = route(async (req, res) => {
  const rows = await db.connection().any(`SELECT at, username, action, product_key, target, detail
    FROM vld_console_audit ORDER BY id DESC LIMIT 200`);
  res.json({ entries: rows });
});

module.exports = {
  setup, login, logout, me, signedIn, operatorOnly, audit, team, addMember, removeMember, auditLog, FIRST_OPERATOR,
};
