'use strict';
// Keeps the backend's processes running: N Parse Server processes and, when N > 1, HAProxy in
// front of them on the public port. A process that exits is started again after a pause that
// grows while it keeps failing. SIGTERM stops everything.
//   VLD_INSTANCES (1), VLD_BACKEND_PORT (public port), VLD_INSTANCE_BASE_PORT (public + 10000)
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const config = require('./config');

const instances = Math.max(1, Math.min(32, Number(process.env.VLD_INSTANCES || 1) || 1));
const basePort = Number(process.env.VLD_INSTANCE_BASE_PORT || config.port + 10000);
const runDir = path.join(config.stateDir, 'run');
const HEALTH_PATH = `${config.mountPath}/health`;
const MIN_PAUSE_MS = 500;
const MAX_PAUSE_MS = 30000;
const STABLE_MS = 60000;

const children = new Map(); // name -> {child, pause, startedAt}
let stopping = false;

function log(text) {
  process.stdout.write(`${new Date().toISOString()} supervisor: ${text}\n`);
}

function haproxyConfig() {
  const servers = Array.from({ length: instances }, (_, i) =>
    `  server parse${i + 1} 127.0.0.1:${basePort + i} check inter 2s fall 2 rise 1`).join('\n');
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
  timeout connect 5s
  timeout client 120s
  timeout server 120s
  timeout http-request 120s
  timeout check 5s

frontend public
  bind ${config.host}:${config.port}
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
    name: `server-${i + 1}`, cmd: process.execPath, args: [path.join(__dirname, 'server.js')], port: basePort + i,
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
  const child = spawn(spec.cmd, spec.args, { cwd: __dirname, env, stdio: ['ignore', 'inherit', 'inherit'] });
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
  for (const c of alive) c.on('exit', () => { left -= 1; if (left === 0) process.exit(0); });
  setTimeout(() => { for (const c of alive) c.kill('SIGKILL'); process.exit(0); }, 8000).unref();
}

process.on('SIGTERM', stop);
process.on('SIGINT', stop);
main().catch((e) => { log(e.message); stop(); });
