// kestrim view beside x11vnc + websockify + noVNC, on the same Xvfb and the
// same chromium: the time from a screen change to the new pixels in the
// page's canvas, the frames drawn per second under a changing screen, the CPU
// of server plus browser, and a tab slowed down (CPU throttling) for a minute.
// Two workloads, each changing at 60 Hz and probed at the screen's centre:
// the whole screen one solid colour (the easiest case for a viewer that sends
// solid rectangles as such), and a busy screen of text-like detail whose
// middle quarter is a terminal scrolling by a line at every change.
// Last, while one tab pastes PASTE_CHARACTERS (4,000) CJK characters, which
// the agent types for about 10 ms each: a page load's latency and a new tab's
// first frame, the server's own memory, and how soon SIGINT ends it.
// kestrim view runs with its defaults (30 frames a second), as a user starts
// it; VIEW_ARGS adds options, e.g. VIEW_ARGS='--fps 60'. The browser is a bare
// chromium (bare_browser.mjs), as a user runs it, not one under a test driver.
import { readFileSync, readdirSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { startObserver, startView, startXvfb, stopAll, until } from '../../tests/browser/harness.mjs';
import { launchBareBrowser } from './bare_browser.mjs';

const SAMPLES = 25;
const FPS_SECONDS = 5;
const THROTTLE_SECONDS = Number(process.env.THROTTLE_SECONDS || 60);
const TICKS = 100;  // USER_HZ
const VIEW_ARGS = (process.env.VIEW_ARGS || '').split(' ').filter(Boolean);
const PASTE_CHARACTERS = Number(process.env.PASTE_CHARACTERS || 4000);
const PASTE_SECONDS = 10;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const colour = (i) => [(i * 67 + 40) % 256, (i * 151 + 90) % 256, (i * 29 + 170) % 256];
const hex = (c) => c.map((v) => v.toString(16).padStart(2, '0')).join('');

function descendants(root) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const all = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents) if (all.has(parent) && !all.has(pid)) { all.add(pid); grew = true; }
  }
  return [...all];
}

// A chromium process's part: the browser itself, the renderer (script,
// canvas drawing, layout), the GPU process (compositing, here in software),
// or another helper.
function part(pid) {
  const type = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8'))?.[1];
  if (!type) return 'browser';
  return { renderer: 'renderer', 'gpu-process': 'gpu' }[type] ?? 'other';
}

// CPU ticks used so far by the processes under `roots`, in all and per part.
function cpuTicks(roots) {
  const ticks = { all: 0 };
  for (const pid of roots.flatMap(descendants)) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      const used = Number(fields[11]) + Number(fields[12]);
      const name = part(pid);
      ticks.all += used;
      ticks[name] = (ticks[name] ?? 0) + used;
    } catch { /* gone */ }
  }
  return ticks;
}

const rssKiB = (pid) => descendants(pid).reduce((sum, p) => {
  try { return sum + Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))[1]); } catch { return sum; }
}, 0);

// Resolves, in the page, when the canvas pixel at the middle shows `target`: Date.now() then.
function seen(page, selector, target) {
  return page.evaluate(([sel, want]) => new Promise((resolve) => {
    const canvas = document.querySelector(sel);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    const look = () => {
      const p = context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
      if (Math.abs(p[0] - want[0]) < 24 && Math.abs(p[1] - want[1]) < 24 && Math.abs(p[2] - want[2]) < 24) resolve(Date.now());
      else requestAnimationFrame(look);
    };
    look();
  }), [selector, target]);
}

// Distinct screens drawn per second while the screen changes at 60 Hz.
function drawnPerSecond(page, selector, seconds) {
  return page.evaluate(([sel, ms]) => new Promise((resolve) => {
    const canvas = document.querySelector(sel);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    let last = '', changes = 0;
    const end = performance.now() + ms;
    const look = () => {
      const key = context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data.join();
      if (key !== last) { changes += 1; last = key; }
      if (performance.now() < end) requestAnimationFrame(look);
      else resolve(changes / (ms / 1000));
    };
    look();
  }), [selector, seconds * 1000]);
}

const WORKLOADS = [
  { name: 'solid', setUp: null, paint: 'fill' },
  { name: 'terminal', setUp: 'detail', paint: 'region' },
];

let fillCount = 1000;  // every change a colour not shown before
function paint(observer, workload, c) {
  observer.child.stdin.write(`${workload.paint} ${hex(c)}\n`);
}

async function latencies(page, selector, observer, workload) {
  const times = [];
  for (let i = 0; i < SAMPLES; ++i) {
    const c = colour(fillCount++);
    const shown = seen(page, selector, c);
    await new Promise((r) => setTimeout(r, 30));
    const start = Date.now();
    paint(observer, workload, c);
    times.push((await Promise.race([shown, new Promise((r) => setTimeout(() => r(NaN), 5000))])) - start);
    await new Promise((r) => setTimeout(r, 120 + Math.random() * 80));
  }
  const sorted = times.filter(Number.isFinite).sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], p90: sorted[Math.floor(sorted.length * 0.9)], lost: SAMPLES - sorted.length };
}

async function underLoad(observer, workload, work) {
  const timer = setInterval(() => paint(observer, workload, colour(fillCount++)), 16);
  try { return await work(); } finally { clearInterval(timer); }
}

function setUp(observer, workload) {
  if (workload.setUp) observer.child.stdin.write(`${workload.setUp}\n`);
}

// One row per workload for the viewer on `page`.
async function measure(name, page, selector, observer, serverPids, browserPid) {
  const rows = [];
  for (const workload of WORKLOADS) {
    setUp(observer, workload);
    const lat = await latencies(page, selector, observer, workload);
    const before = [cpuTicks(serverPids), cpuTicks([browserPid])];
    const fps = await underLoad(observer, workload, () => drawnPerSecond(page, selector, FPS_SECONDS));
    const after = [cpuTicks(serverPids), cpuTicks([browserPid])];
    const percent = (ticks) => ticks / TICKS / FPS_SECONDS * 100;
    const server = percent(after[0].all - before[0].all);
    const browserCpu = percent(after[1].all - before[1].all);
    const parts = Object.fromEntries(['renderer', 'gpu', 'browser', 'other'].map(
      (p) => [p, percent((after[1][p] ?? 0) - (before[1][p] ?? 0))]));
    rows.push({ name, workload: workload.name, ...lat, fps, server, browser: browserCpu, parts });
  }
  return rows;
}

// Both viewers draw the desktop 1:1, whole, in the same window: the viewport is
// the desktop plus the viewer's own bar (kestrim's status line below, noVNC's
// top bar above). Checked in the page, since a scaled canvas costs the
// browser more to composite and would make the comparison unfair.
const KESTRIM_BAR = 24;
async function openKestrimView(browser, url, width, height) {
  const page = await browser.open(url, { width, height: height + KESTRIM_BAR });
  await page.waitForFunction(() => Number(document.getElementById('screen')?.dataset.frames || 0) > 0);
  return page;
}
async function oneToOne(page, selector) {
  const shown = await page.evaluate((sel) => {
    const canvas = document.querySelector(sel);
    const box = canvas.getBoundingClientRect();
    return { css: [box.width, box.height], pixels: [canvas.width, canvas.height],
      inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight };
  }, selector);
  if (shown.css[0] !== shown.pixels[0] || shown.css[1] !== shown.pixels[1] || !shown.inside) {
    throw new Error(`${selector} is not shown 1:1 and whole: ${JSON.stringify(shown)}`);
  }
}

// A loopback port nothing listens on now, as the system picks one.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function startVnc(display) {
  const vncPort = await freePort();
  const webPort = await freePort();
  const vnc = spawn('x11vnc', ['-display', display, '-rfbport', String(vncPort), '-localhost', '-nopw', '-forever', '-shared', '-quiet', '-noxdamage'],
    { stdio: 'ignore' });
  const ws = spawn('websockify', ['--web', '/usr/share/novnc', `127.0.0.1:${webPort}`, `127.0.0.1:${vncPort}`], { stdio: 'ignore' });
  await until(async () => {
    try { return (await fetch(`http://127.0.0.1:${webPort}/vnc_lite.html`)).ok; } catch { return false; }
  }, 'websockify', 20000);
  // No `scale` parameter: noVNC reads any value, "false" too, as "scale to the window".
  return { pids: [vnc.pid, ws.pid], url: `http://127.0.0.1:${webPort}/vnc_lite.html?host=127.0.0.1&port=${webPort}`, stop: () => { vnc.kill(); ws.kill(); } };
}

async function benchSize(browser, width, height) {
  const xvfb = await startXvfb(width, height);
  const observer = await startObserver(xvfb.display);
  const rows = [];

  const view = await startView(xvfb.display, VIEW_ARGS);
  const page = await openKestrimView(browser, view.url, width, height);
  await oneToOne(page, 'canvas#screen');
  rows.push(...await measure('kestrim view', page, 'canvas#screen', observer, [view.child.pid], browser.pid));
  await page.close();

  const vnc = await startVnc(xvfb.display);
  const vncPage = await browser.open(vnc.url, { width, height });
  await vncPage.waitForFunction(() => { const c = document.querySelector('#screen canvas'); return c && c.width > 100; });
  await vncPage.setViewportSize({ width, height: height + await vncPage.evaluate(() => document.getElementById('top_bar').offsetHeight) });
  await oneToOne(vncPage, '#screen canvas');
  rows.push(...await measure('x11vnc + noVNC', vncPage, '#screen canvas', observer, vnc.pids, browser.pid));
  await vncPage.close();
  vnc.stop();

  const throttled = [];
  let paste = null;
  if (width === 1280) {
    for (const workload of WORKLOADS) throttled.push(await throttle(browser, xvfb.display, observer, workload, width, height));
    paste = await duringPaste(browser, xvfb.display, width, height);
  }
  view.child.kill();
  xvfb.child.kill();
  observer.child.kill();
  return { rows, throttled, paste };
}

// One tab pastes CJK text; meanwhile page loads every half second and one
// new tab, then SIGINT.
async function duringPaste(browser, display, width, height) {
  const view = await startView(display, VIEW_ARGS);
  const serverKiB = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${view.child.pid}/status`, 'utf8'))[1]);
  const typist = await openKestrimView(browser, view.url, width, height);
  const rssBefore = serverKiB();
  const text = Array.from({ length: PASTE_CHARACTERS }, (_, i) => String.fromCodePoint(0x4E00 + (i % 20000))).join('');
  await typist.evaluate((t) => {
    const keyboard = document.getElementById('keyboard');
    keyboard.value = t;
    keyboard.dispatchEvent(new InputEvent('input'));
  }, text);
  await sleep(500);
  let rssMax = rssBefore;
  const opened = Date.now();
  const firstFrame = await openKestrimView(browser, view.url, width, height)
    .then(async (page) => { const ms = Date.now() - opened; await page.close(); return ms; }, () => Infinity);
  const loads = [];
  for (const end = Date.now() + PASTE_SECONDS * 1000; Date.now() < end; await sleep(500)) {
    const start = Date.now();
    const answered = await Promise.race([fetch(`${view.base}/`).then((r) => r.ok, () => false), sleep(15000).then(() => false)]);
    loads.push(answered ? Date.now() - start : Infinity);
    rssMax = Math.max(rssMax, serverKiB());
  }
  const stopping = Date.now();
  view.child.kill('SIGINT');
  await Promise.race([view.exited, sleep(120000)]);
  const stop = Date.now() - stopping;
  await typist.close();
  view.child.kill('SIGKILL');
  loads.sort((a, b) => a - b);
  return { loads, firstFrame, rssBefore, rssMax, stop };
}

// A tab slowed down sixfold for a minute while the screen keeps changing: the
// server's memory and the tab's latency at the start and the end.
async function throttle(browser, display, observer, workload, width, height) {
  const view = await startView(display, VIEW_ARGS);
  const page = await openKestrimView(browser, view.url, width, height);
  await page.throttle(6);
  setUp(observer, workload);
  const sample = async () => ({ rss: rssKiB(view.child.pid), heap: await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0),
    latency: (await latencies(page, 'canvas#screen', observer, workload)).median });
  const first = await sample();
  // The server's memory every tenth of the way, to tell a rise that settles from growth.
  const rssSeries = [];
  await underLoad(observer, workload, async () => {
    for (let i = 0; i < 10; ++i) {
      await new Promise((r) => setTimeout(r, THROTTLE_SECONDS * 100));
      rssSeries.push(rssKiB(view.child.pid));
    }
  });
  const last = await sample();
  await page.close();
  view.child.kill();
  return { workload: workload.name, first, last, rssSeries };
}

const browser = await launchBareBrowser();
try {
  for (const [w, h] of [[1280, 800], [1920, 1080]]) {
    const { rows, throttled, paste } = await benchSize(browser, w, h);
    console.log(`\n${w}x${h}: screen change to canvas pixels (ms), distinct frames drawn per second under a 60 Hz change, CPU % (one core = 100)` +
      ' and, total over frames drawn, ms of CPU a frame');
    console.log('viewer           workload  median   p90   lost   fps   server CPU   browser CPU   total CPU   ms CPU/frame   (browser: renderer gpu browser other)');
    for (const r of rows) {
      console.log(`${r.name.padEnd(16)} ${r.workload.padEnd(8)} ${String(r.median).padStart(7)} ${String(r.p90).padStart(5)} ${String(r.lost).padStart(6)} ${r.fps.toFixed(1).padStart(5)} ${r.server.toFixed(0).padStart(12)} ${r.browser.toFixed(0).padStart(13)} ${(r.server + r.browser).toFixed(0).padStart(11)}` +
        `${((r.server + r.browser) * 10 / r.fps).toFixed(1).padStart(15)}` +
        `   (${Object.values(r.parts).map((v) => v.toFixed(0)).join(' / ')})`);
    }
    for (const t of throttled) {
      console.log(`kestrim view, ${t.workload}, tab throttled 6x for ${THROTTLE_SECONDS} s: server RSS ${t.first.rss} -> ${t.last.rss} KiB, ` +
        `page heap ${(t.first.heap / 1048576).toFixed(1)} -> ${(t.last.heap / 1048576).toFixed(1)} MiB, ` +
        `median latency ${t.first.latency} -> ${t.last.latency} ms; server RSS along the way ${t.rssSeries.join(' ')} KiB`);
    }
    if (paste) {
      const l = paste.loads;
      console.log(`kestrim view while another tab pastes ${PASTE_CHARACTERS} CJK characters: page load median ` +
        `${l[Math.floor(l.length / 2)]} ms, worst ${l[l.length - 1]} ms (${l.length} loads in ${PASTE_SECONDS} s); ` +
        `a new tab's first frame ${paste.firstFrame} ms; server RSS ${paste.rssBefore} -> at most ${paste.rssMax} KiB; ` +
        `SIGINT to exit ${paste.stop} ms`);
    }
  }
} finally {
  await browser.close();
  stopAll();
}
