'use strict';
// One log record, one line. Error messages quote what callers sent (a question id, a key name),
// and a newline in such text would otherwise start a line of its own that reads like the
// supervisor's or another process's. Every process writes through escapeLine; the supervisor
// puts its time and the writer's name in front of each line and keeps the file's size bounded.
const fs = require('fs');
const util = require('util');

// Line breaks, other control characters (terminal escapes), and the Unicode line separators.
const UNSAFE = /[\u0000-\u0008\u000a-\u001f\u007f-\u009f\u2028\u2029]/g;
const NAMED = { '\n': '\\n', '\r': '\\r' };

function escapeLine(text) {
  return String(text).replace(UNSAFE, (c) => NAMED[c] || `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

/** Makes console.log/info/warn/error write each call as one escaped line. */
function oneLineConsole() {
  const out = (stream) => (...args) => stream.write(`${escapeLine(util.format(...args))}\n`);
  console.log = out(process.stdout);
  console.info = console.log;
  console.warn = out(process.stderr);
  console.error = console.warn;
}

/**
 * Appends lines to a file readable by its owner only, renaming it to file.1 (file.1 to file.2 and
 * so on, keeping `keep`) once it holds maxBytes.
 */
class RotatingLog {
  constructor(file, maxBytes, keep) {
    this.file = file;
    this.maxBytes = maxBytes;
    this.keep = Math.max(1, keep);
    this.open();
  }

  open() {
    this.fd = fs.openSync(this.file, 'a', 0o600);
    fs.fchmodSync(this.fd, 0o600);
    this.size = fs.fstatSync(this.fd).size;
  }

  write(line) {
    const buf = Buffer.from(`${line}\n`);
    fs.writeSync(this.fd, buf);
    this.size += buf.length;
    if (this.maxBytes > 0 && this.size >= this.maxBytes) this.rotate();
  }

  rotate() {
    fs.closeSync(this.fd);
    fs.rmSync(`${this.file}.${this.keep}`, { force: true });
    for (let i = this.keep - 1; i >= 1; i--) {
      if (fs.existsSync(`${this.file}.${i}`)) fs.renameSync(`${this.file}.${i}`, `${this.file}.${i + 1}`);
    }
    fs.renameSync(this.file, `${this.file}.1`);
    this.open();
  }
}

module.exports = { escapeLine, oneLineConsole, RotatingLog };
