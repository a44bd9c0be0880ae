// A browser player plays an HLS stream through the playlist route: hls.js in Debian's Chromium
// (headless) loads the playlist through the service started with WAYGATE_PLAYLIST_PREFIX, and
// every segment after it comes through the service too, although the origin sends no CORS
// headers and the page comes from yet another origin. Keeps a screenshot.
//
//   node hls_player_test.mjs <waygate binary> <screenshot dir>
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {
  atExit, check, fail, freePort, launchBrowser, listen, pass, start, startService,
} from './harness.mjs';

const { binary, artifacts } = start('hls_player_test.mjs', 100_000);

// A six-second stream in one-second segments, under a folder whose name needs escaping.
const stream = mkdtempSync(path.join(os.tmpdir(), 'waygate-hls-'));
atExit(() => rmSync(stream, { recursive: true, force: true }));
mkdirSync(path.join(stream, 'live show'));
const made = spawnSync('/usr/bin/ffmpeg', [
  '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=duration=6:size=320x240:rate=25',
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-profile:v', 'baseline', '-g', '25', '-f', 'hls',
  '-hls_time', '1', '-hls_list_size', '0', '-hls_playlist_type', 'vod',
  '-hls_segment_filename', path.join(stream, 'live show', 'seg%d.ts'),
  path.join(stream, 'live show', 'index.m3u8'),
]);
check(made.status === 0, `ffmpeg made the stream ${made.stderr}`);

// The origin: the stream's files, no CORS headers; and a record of what was asked for.
const originRequests = [];
const originPort = await listen((request, response) => {
  originRequests.push(request.url);
  const file = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  if (file.includes('..')) { response.writeHead(404).end(); return; }
  try {
    const body = readFileSync(path.join(stream, file));
    const type = file.endsWith('.m3u8') ? 'application/vnd.apple.mpegurl' : 'video/mp2t';
    response.writeHead(200, { 'Content-Type': type }).end(body);
  } catch {
    response.writeHead(404).end();
  }
});

// The page with the player, from an origin of its own.
const require = createRequire(import.meta.url);
const hlsScript = readFileSync(require.resolve('hls.js/dist/hls.min.js'));
const port = await freePort();
const playlist = `http://127.0.0.1:${port}/api/proxy/m3u8/http://127.0.0.1:${originPort}/live%20show/index.m3u8`;
const pagePort = await listen((request, response) => {
  if (request.url === '/hls.min.js') {
    response.writeHead(200, { 'Content-Type': 'text/javascript' }).end(hlsScript);
    return;
  }
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(`<!DOCTYPE html>
<title>Player</title>
<video id="video" muted playsinline width="320" height="240"></video>
<script src="/hls.min.js"></script>
<script>
  window.errors = [];
  const video = document.getElementById('video');
  const hls = new Hls();
  hls.on(Hls.Events.ERROR, (event, data) => window.errors.push(data.details + (data.fatal ? ' (fatal)' : '')));
  hls.loadSource(${JSON.stringify(playlist)});
  hls.attachMedia(video);
  hls.on(Hls.Events.MANIFEST_PARSED, () => video.play());
</script>`);
});

await startService(binary, port, {
  WAYGATE_PLAYLIST_PREFIX: '/api/proxy/m3u8/',
  WAYGATE_TARGET_ALLOW: '127.0.0.0/8',
});
const browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required']);
const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
const asked = [];
await context.route('**/*', (route) => {
  const url = new URL(route.request().url());
  if (url.hostname !== '127.0.0.1') return route.abort();
  asked.push(url.port);
  return route.continue();
});

const page = await context.newPage();
await page.goto(`http://127.0.0.1:${pagePort}/`);
try {
  await page.waitForFunction(() => document.getElementById('video').currentTime >= 2.5, null,
    { timeout: 60_000 });
} catch {
  const errors = await page.evaluate(() => window.errors.join(', '));
  fail(`the video did not play past 2.5 s (player errors: ${errors || 'none'})`);
}
await page.screenshot({ path: path.join(artifacts, 'hls-player.png') });
check(true, 'the video plays past 2.5 s');
check(asked.every((p) => p === String(port) || p === String(pagePort)),
  'the browser asked only the page and the service, never the origin itself');
const segments = originRequests.filter((url) => url.endsWith('.ts'));
check(segments.length >= 3 && segments.every((url) => url.startsWith('/live%20show/seg')),
  `the segments came from the origin through the service (${segments.join(', ')})`);

await pass();
