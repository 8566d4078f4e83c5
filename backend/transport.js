'use strict';
// The HTTP servers of a process: short timeouts for a request's head, a cap on open connections
// per client address, and which connections may name the client's address themselves.
const fs = require('fs');
const http = require('http');
const config = require('./config');

/**
 * Express's "trust proxy": X-Forwarded-For is believed only for a request that came in on the
 * Unix socket HAProxy uses (a socket connection has no address), and only its last entry,
 * which HAProxy writes itself. Any caller on a TCP port is known by its own address.
 */
function viaProxySocket(address, hop) {
  return hop === 0 && address === undefined;
}

/** Drops a TCP connection beyond the cap of open connections from its address. */
function capPerAddress(server, cap) {
  const open = new Map(); // address -> open connections
  server.on('connection', (socket) => {
    const address = socket.remoteAddress;
    if (address === undefined) return;
    const n = (open.get(address) || 0) + 1;
    if (n > cap) {
      socket.destroy();
      return;
    }
    open.set(address, n);
    socket.once('close', () => {
      const left = open.get(address) - 1;
      if (left > 0) open.set(address, left);
      else open.delete(address);
    });
  });
}

function createServer(app) {
  const server = http.createServer({
    headersTimeout: config.headersTimeoutMs,
    // Bodies are held to their minimum rate as they arrive (guard.js); this only bounds a
    // request as a whole, at that rate for the largest body any call may send.
    requestTimeout: config.headersTimeoutMs + Math.ceil(config.mediaBodyBytes / Math.max(1, config.minBodyBytesPerSecond)) * 1000,
    // Node looks for expired heads this often; its default (30 s) would triple the timeout.
    connectionsCheckingInterval: 1000,
  }, app);
  if (config.connectionsPerAddress > 0) capPerAddress(server, config.connectionsPerAddress);
  return server;
}

/** Listens on a Unix socket, replacing one a previous run of this process left behind. */
function listenOnSocket(server, file, done) {
  try {
    if (fs.lstatSync(file).isSocket()) fs.unlinkSync(file);
  } catch (e) { /* none yet */ }
  server.listen(file, done);
}

module.exports = { createServer, listenOnSocket, viaProxySocket };
