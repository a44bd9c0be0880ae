// Opens the web proxy's entry page in Debian's Chromium (headless), types a loopback address,
// submits, and checks that the browser lands on the proxied page. Keeps screenshots.
//
//   node entry_page_test.mjs <waygate binary> <screenshot dir>
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

const [binary, artifacts = 'artifacts'] = process.argv.slice(2);
if (!binary) {
  console.error('usage: node entry_page_test.mjs <waygate binary> [screenshot dir]');
  process.exit(2);
}
mkdirSync(artifacts, { recursive: true });

const watchdog = setTimeout(() => fail('timed out after 90 s'), 90_000);
const cleanups = [];

function fail(message) {
  console.error(`FAIL: ${message}`);
  for (const cleanup of cleanups.reverse()) cleanup();
  process.exit(1);
}

function check(condition, message) {
  if (!condition) fail(message);
  console.log(`ok: ${message}`);
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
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

// The upstream: one page, and a record of what was asked for.
const originRequests = [];
const origin = http.createServer((request, response) => {
  originRequests.push(request.url);
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
  response.end('<!DOCTYPE html><title>Upstream</title><h1 id="landed">Proxied page</h1>');
});
await new Promise((resolve) => origin.listen(0, '127.0.0.1', resolve));
cleanups.push(() => origin.close());
const target = `http://127.0.0.1:${origin.address().port}/hello?x=1&y=a b`;

const port = await freePort();
const service = spawn(binary, ['-port', String(port)], {
  // The origin is on loopback, which the web proxy refuses by default.
  env: { ...process.env, WAYGATE_MODE: 'release', WAYGATE_TARGET_ALLOW: '127.0.0.0/8' },
  stdio: ['ignore', 'ignore', 'inherit'],
});
cleanups.push(() => service.kill('SIGTERM'));
await waitUntilListening(port);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
    // Nothing but loopback is ever resolved or contacted.
    '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1',
  ],
});
cleanups.push(() => browser.close());
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
const blocked = [];
await context.route('**/*', (route) => {
  const { hostname } = new URL(route.request().url());
  if (hostname === '127.0.0.1') return route.continue();
  blocked.push(route.request().url());
  return route.abort();
});

const page = await context.newPage();
const entry = `http://127.0.0.1:${port}/api/proxy`;
const answer = await page.goto(entry);
check(answer.status() === 200, 'the entry page answers 200');
check((await page.title()) === 'Waygate', 'its title is "Waygate"');
const input = page.getByLabel('目标地址');
check((await input.getAttribute('placeholder')) === '在此输入目标地址', 'the input is labelled and has its placeholder');
check(await page.getByRole('button', { name: '跳转' }).isVisible(), 'the submit button "跳转" is visible');
await page.screenshot({ path: path.join(artifacts, 'entry-page.png') });

await page.setViewportSize({ width: 390, height: 844 });
const box = await page.locator('#urlForm').boundingBox();
check(box && box.x >= 0 && box.x + box.width <= 390, 'the form fits a phone-sized screen');
await page.screenshot({ path: path.join(artifacts, 'entry-page-phone.png') });
await page.setViewportSize({ width: 1280, height: 800 });

await input.fill(`  ${target}  `);
await Promise.all([
  page.waitForURL((url) => url.pathname.startsWith('/api/proxy/http')),
  page.getByRole('button', { name: '跳转' }).click(),
]);
const landed = new URL(page.url());
check(landed.pathname === `/api/proxy/${encodeURIComponent(target)}`,
  `the browser went to /api/proxy/ + the trimmed address, encoded (${landed.pathname})`);
check((await page.locator('#landed').textContent()) === 'Proxied page', 'the proxied page is shown');
check(originRequests.includes('/hello?x=1&y=a%20b'), `the upstream was asked for /hello?x=1&y=a%20b (${originRequests})`);
await page.screenshot({ path: path.join(artifacts, 'proxied-page.png') });

console.log(`blocked ${blocked.length} request(s) to outside hosts: ${blocked.join(', ')}`);
clearTimeout(watchdog);
for (const cleanup of cleanups.reverse()) await cleanup();
console.log('PASS');
