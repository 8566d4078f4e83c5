'use strict';
// How the backend is run: its state folder and the user its processes run as.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const SCRIPT = path.join(__dirname, '..', 'backend.sh');
const isRoot = process.getuid() === 0;

test('a state folder that another user owns, or that others may write to, is refused', { skip: !isRoot && 'needs root' }, () => {
  const parent = fs.mkdtempSync(path.join(os.tmpdir(), 'vld-state-'));
  try {
    const cases = [
      ['owned by another user', (dir) => fs.chownSync(dir, 65534, 65534), /belongs to/],
      ['writable by everyone', (dir) => fs.chmodSync(dir, 0o777), /others may write/],
    ];
    for (const [what, spoil, message] of cases) {
      const dir = fs.mkdtempSync(path.join(parent, 's'));
      fs.chmodSync(dir, 0o755);
      spoil(dir);
      const r = spawnSync(SCRIPT, ['start'], { env: { ...process.env, VLD_BACKEND_STATE: dir }, encoding: 'utf8' });
      assert.notEqual(r.status, 0, what);
      assert.match(r.stderr, message, what);
      assert.deepEqual(fs.readdirSync(dir), [], `${what}: nothing was written`);
    }
  } finally {
    fs.rmSync(parent, { recursive: true, force: true });
  }
});

test('the server processes do not run as root', { skip: !isRoot && 'needs root' }, () => {
  const run = path.join(require('../config').stateDir, 'run');
  const pids = fs.readdirSync(run).filter((f) => /^(server-\d+|supervisor)\.pid$/.test(f))
    .map((f) => Number(fs.readFileSync(path.join(run, f), 'utf8')));
  assert.ok(pids.length >= 2);
  for (const pid of pids) {
    const uid = Number(/^Uid:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
    assert.notEqual(uid, 0, `process ${pid}`);
  }
});
