'use strict';
// Keeps the backend's processes running: N Parse Server processes and, when N > 1, HAProxy in
// front of them on the public port. A process that exits is started again after a pause that
// grows while it keeps failing. SIGTERM stops everything. Every line the processes print goes
// to the log (VLD_LOG_FILE, else standard output) behind the time and the process's name.
//   VLD_INSTANCES (1), VLD_BACKEND_PORT (public port), VLD_INSTANCE_BASE_PORT (public + 10000),
//   VLD_RUN_DIR (pid files, sockets, haproxy.cfg; default: run/ in the state folder)
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const config = require('./config');
const { escapeLine, RotatingLog } = require('./log');

const instances = Math.max(1, Math.min(32, Number(process.env.VLD_INSTANCES || 1) || 1));
const basePort = Number(process.env.VLD_INSTANCE_BASE_PORT || config.port + 10000);
const runDir = process.env.VLD_RUN_DIR || path.join(config.stateDir, 'run');
const HEALTH_PATH = `${config.mountPath}/health`;
const MIN_PAUSE_MS = 500;
const MAX_PAUSE_MS = 30000;
const STABLE_MS = 60000;
// A line longer than this is written in pieces rather than held.
const MAX_LINE = 64 * 1024;

const children = new Map(); // name -> {child, pause, startedAt}
let stopping = false;

const sink = process.env.VLD_LOG_FILE
  ? new RotatingLog(process.env.VLD_LOG_FILE, config.logMaxBytes, config.logKeep)
  : { write: (line) => process.stdout.write(`${line}\n`) };

function logAs(name, text) {
  try {
    sink.write(`${new Date().toISOString()} ${name}: ${escapeLine(text)}`);
  } catch (e) {
    // A full disk loses lines; the processes keep running.
  }
}

function log(text) {
  logAs('supervisor', text);
}

/** Passes a child's output on line by line, each line under the child's name. */
function relay(stream, name) {
  let rest = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    const lines = (rest + chunk).split('\n');
    rest = lines.pop();
    while (rest.length > MAX_LINE) { lines.push(rest.slice(0, MAX_LINE)); rest = rest.slice(MAX_LINE); }
    for (const line of lines) logAs(name, line);
  });
  stream.on('end', () => { if (rest) logAs(name, rest); rest = ''; });
}

// HAProxy reaches the server processes through Unix sockets in the run folder, which only the
// service user may open: a request arriving on one came through HAProxy, so its
// X-Forwarded-For is trusted there and nowhere else. (On loopback any local program may take
// any 127.x.x.x address as its own, so a proxy's address proves nothing.)
const socketOf = (i) => path.join(runDir, `server-${i + 1}.sock`);

function haproxyConfig() {
  const servers = Array.from({ length: instances }, (_, i) =>
    `  server parse${i + 1} ${socketOf(i)} check inter 2s fall 2 rise 1`).join('\n');
  const perAddress = config.connectionsPerAddress > 0 ? `
  # Open connections per client address.
  stick-table type ipv6 size 100k expire 60s store conn_cur
  tcp-request connection track-sc0 src
  tcp-request connection reject if { sc0_conn_cur gt ${config.connectionsPerAddress} }` : '';
  return `# Written by supervisor.js at every start.
global
  maxconn 4096

defaults
  mode http
  option forwardfor
  option redispatch
  retries 2
  # A process that just died leaves connections that answer nothing: the request goes to another.
  retry-on conn-failure empty-response
  # The head of a request and the start of its body (a buffer's worth, or all of a small body)
  # must arrive within the first timeout before anything reaches a server process; a body that
  # trickles after that is cut there by its minimum rate.
  option http-buffer-request
  timeout http-request ${Math.ceil(config.headersTimeoutMs / 1000)}s
  timeout http-keep-alive 5s
  timeout connect 5s
  timeout client 60s
  timeout server 120s
  timeout check 5s

frontend public
  bind ${config.host}:${config.port}${perAddress}
  # Only the address HAProxy itself sees is passed on.
  http-request del-header X-Forwarded-For
  default_backend parse

backend parse
  balance leastconn
  option httpchk GET ${HEALTH_PATH}
  http-check expect status 200
${servers}
`;
}

function specs() {
  if (instances === 1) {
    return [{ name: 'server-1', cmd: process.execPath, args: [path.join(__dirname, 'server.js')], port: config.port }];
  }
  const list = Array.from({ length: instances }, (_, i) => ({
    name: `server-${i + 1}`, cmd: process.execPath, args: [path.join(__dirname, 'server.js')], port: basePort + i, socket: socketOf(i),
  }));
  const cfg = path.join(runDir, 'haproxy.cfg');
  fs.writeFileSync(cfg, haproxyConfig(), { mode: 0o600 });
  list.push({ name: 'haproxy', cmd: 'haproxy', args: ['-db', '-f', cfg] });
  return list;
}

function launch(spec) {
  if (stopping) return;
  const env = { ...process.env };
  if (spec.port) {
    env.VLD_INSTANCE_PORT = String(spec.port);
    env.VLD_SERVER_PID_FILE = path.join(runDir, `${spec.name}.pid`);
  }
  if (spec.socket) env.VLD_INSTANCE_SOCKET = spec.socket;
  const child = spawn(spec.cmd, spec.args, { cwd: __dirname, env, stdio: ['ignore', 'pipe', 'pipe'] });
  relay(child.stdout, spec.name);
  relay(child.stderr, spec.name);
  const entry = children.get(spec.name) || { pause: MIN_PAUSE_MS };
  entry.child = child;
  entry.startedAt = Date.now();
  children.set(spec.name, entry);
  child.on('error', (e) => log(`${spec.name} could not start: ${e.message}`));
  child.on('exit', (code, signal) => {
    if (stopping) return;
    if (Date.now() - entry.startedAt > STABLE_MS) entry.pause = MIN_PAUSE_MS;
    log(`${spec.name} exited (${signal || code}); starting it again in ${entry.pause} ms`);
    setTimeout(() => launch(spec), entry.pause);
    entry.pause = Math.min(MAX_PAUSE_MS, entry.pause * 2);
  });
}

async function answers(port) {
  try {
    const r = await fetch(`http://127.0.0.1:${port}${HEALTH_PATH}`);
    return r.ok;
  } catch (e) {
    return false;
  }
}

async function main() {
  fs.mkdirSync(runDir, { recursive: true, mode: 0o700 });
  if (process.env.VLD_SUPERVISOR_PID_FILE) fs.writeFileSync(process.env.VLD_SUPERVISOR_PID_FILE, `${process.pid}\n`);
  const list = specs();
  // The first process prepares the database's schema alone; the others start once it answers.
  launch(list[0]);
  if (list.length > 1) {
    const deadline = Date.now() + 120000;
    while (!stopping && !(await answers(list[0].port)) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 200));
    for (const spec of list.slice(1)) launch(spec);
  }
}

function stop() {
  if (stopping) return;
  stopping = true;
  const alive = [...children.values()].map((e) => e.child).filter((c) => c.exitCode === null && c.signalCode === null);
  for (const c of alive) c.kill('SIGTERM');
  let left = alive.length;
  if (left === 0) process.exit(0);
  // 'close' comes once a child's output is read to the end, so its last lines are logged.
  for (const c of alive) c.on('close', () => { left -= 1; if (left === 0) process.exit(0); });
  setTimeout(() => { for (const c of alive) c.kill('SIGKILL'); process.exit(0); }, 8000).unref();
}

process.on('SIGTERM', stop);
process.on('SIGINT', stop);
process.on('uncaughtException', (e) => { log(`failed: ${e.stack || e}`); stop(); });
main().catch((e) => { log(e.message); stop(); });
