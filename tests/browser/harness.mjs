// What the browser tests share: their arguments, failing and checking, loopback ports and
// servers, the service under test and a headless Chromium that reaches nothing but loopback.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';

const cleanups = [];
let watchdog;

// Reads `<waygate binary> [screenshot dir]` and starts the test's time limit.
export function start(script, limitMs) {
  const [binary, artifacts = 'artifacts'] = process.argv.slice(2);
  if (!binary) {
    console.error(`usage: node ${script} <waygate binary> [screenshot dir]`);
    process.exit(2);
  }
  mkdirSync(artifacts, { recursive: true });
  watchdog = setTimeout(() => fail(`timed out after ${limitMs / 1000} s`), limitMs);
  return { binary, artifacts };
}

export function atExit(cleanup) {
  cleanups.push(cleanup);
}

export function fail(message) {
  console.error(`FAIL: ${message}`);
  for (const cleanup of cleanups.reverse()) cleanup();
  process.exit(1);
}

export function check(condition, message) {
  if (!condition) fail(message);
  console.log(`ok: ${message}`);
}

export async function pass() {
  clearTimeout(watchdog);
  for (const cleanup of cleanups.reverse()) await cleanup();
  console.log('PASS');
}

export function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An HTTP server on a loopback port of its own; returns the port.
export async function listen(handler) {
  const server = http.createServer(handler);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  atExit(() => server.close());
  return server.address().port;
}

async function waitUntilListening(port) {
  for (let attempt = 0; attempt < 300; attempt++) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  fail(`nothing listens on port ${port}`);
}

// The service on `port` in release mode, with `env` added; resolves once it listens.
export async function startService(binary, port, env) {
  const service = spawn(binary, ['-port', String(port)], {
    env: { ...process.env, WAYGATE_MODE: 'release', ...env },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  atExit(() => service.kill('SIGTERM'));
  await waitUntilListening(port);
}

export async function launchBrowser(extraArgs = []) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
      ...extraArgs,
      // Nothing but loopback is ever resolved or contacted.
      '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1',
    ],
  });
  atExit(() => browser.close());
  return browser;
}
