// Opens the web proxy's entry page in Debian's Chromium (headless), types a loopback address,
// submits, and checks that the browser lands on the proxied page. Keeps screenshots.
//
//   node entry_page_test.mjs <waygate binary> <screenshot dir>
import path from 'node:path';
import { check, freePort, launchBrowser, listen, pass, start, startService } from './harness.mjs';

const { binary, artifacts } = start('entry_page_test.mjs', 90_000);

// The upstream: one page, and a record of what was asked for.
const originRequests = [];
const originPort = await listen((request, response) => {
  originRequests.push(request.url);
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
  response.end('<!DOCTYPE html><title>Upstream</title><h1 id="landed">Proxied page</h1>');
});
const target = `http://127.0.0.1:${originPort}/hello?x=1&y=a b`;

const port = await freePort();
// The origin is on loopback, which the web proxy refuses by default.
await startService(binary, port, { WAYGATE_TARGET_ALLOW: '127.0.0.0/8' });
const browser = await launchBrowser();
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
await pass();
