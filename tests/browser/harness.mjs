// What the browser tests run against: a private Xvfb, the tests' X observer,
// `kestrim view` and Debian's chromium. Every wait has a deadline.
import { spawn, spawnSync } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const tool = process.env.KESTRIM_TOOL;
export const observerPath = process.env.KESTRIM_X_OBSERVER;
if (!tool || !observerPath) throw new Error('KESTRIM_TOOL and KESTRIM_X_OBSERVER must name the built programs');

export async function until(condition, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Lines of a child's standard output, kept, with a wait for the next one that matches.
class Lines {
  constructor(stream) {
    this.lines = [];
    createInterface({ input: stream }).on('line', (line) => this.lines.push(line));
  }
  waitFor(match, what, timeoutMs) {
    return until(() => this.lines.find(match), what, timeoutMs);
  }
}

const children = new Set();
function track(child) {
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}
export function stopAll() {
  for (const child of children) child.kill('SIGTERM');
}

export async function startXvfb(width, height) {
  const child = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] }));
  const number = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    child.on('exit', () => reject(new Error('Xvfb did not start')));
  });
  return { display: `:${number}`, child };
}

// The tests' X client: events as the desktop's applications get them.
export async function startObserver(display) {
  const child = track(spawn(observerPath, [], { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] }));
  const out = new Lines(child.stdout);
  await out.waitFor((l) => l === 'ready', 'the X observer');
  const parse = (line) => {
    const [type, ...rest] = line.split(' ');
    if (type === 'Key') return { type, text: rest[0] === '-' ? '' : Buffer.from(rest[0], 'hex').toString('utf8') };
    if (type === 'Motion') return { type, x: +rest[0], y: +rest[1], state: +rest[2] };
    if (type === 'ButtonPress' || type === 'ButtonRelease') return { type, button: +rest[0], x: +rest[1], y: +rest[2], state: +rest[3] };
    return { type };
  };
  return {
    child,
    mark: () => out.lines.length,
    events: (from = 0) => out.lines.slice(from).map(parse),
    waitFor: (match, what, from = 0, timeoutMs = 10000) =>
      until(() => out.lines.slice(from).map(parse).find(match), what, timeoutMs),
    // Sends a command line; resolves to its answer, the next line that starts with `answer`.
    ask: (line, answer) => {
      const from = out.lines.length;
      child.stdin.write(`${line}\n`);
      return out.waitFor((l, i) => i >= from && l.startsWith(answer), `the answer to ${line}`, 10000);
    },
    typed: (from = 0) => out.lines.slice(from).map(parse).filter((e) => e.type === 'Key').map((e) => e.text).join(''),
  };
}

// `kestrim view` with its first line read: the URL. `prefix` runs it under
// another program (prlimit, say); `agent` names the agent to use.
export async function startView(display, args = [], { listen = '127.0.0.1:0', prefix = [], agent = null } = {}) {
  const argv = [...prefix, tool, ...(agent ? ['--agent', agent] : []), 'view', '--listen', listen, ...args];
  const child = track(spawn(argv[0], argv.slice(1),
    { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'] }));
  const out = new Lines(child.stdout);
  const err = new Lines(child.stderr);
  err.stream = child.stderr;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const url = await out.waitFor(() => true, 'the URL of kestrim view', 20000);
  return { child, url, urls: out.lines, stderr: err.lines, exited, base: new URL(url).origin,
    token: new URL(url).hash.replace('#token=', '') };
}

// What a page puts in its socket's URL: a fresh nonce and its proof under the
// token, and what the server must answer.
export function socketPath(token) {
  const nonce = randomBytes(16).toString('hex');
  const hmac = (message) => createHmac('sha256', token).update(message).digest('hex');
  return { path: `/ws?nonce=${nonce}&proof=${hmac(`kestrim-view page ${nonce}`)}`,
    hello: `HELLO|${hmac(`kestrim-view server ${nonce}`)}` };
}

// An HTTP request as a browser or an attacker might make it; resolves to
// the status, and for an upgrade to the socket too (left open: the caller ends it).
export function request(base, path, headers = {}) {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    const req = http.request({ hostname, port, path, headers: { Host: `${hostname}:${port}`, ...headers } });
    req.on('response', (res) => { res.resume(); resolve({ status: res.statusCode }); });
    req.on('upgrade', (res, socket) => resolve({ status: res.statusCode, socket }));
    req.on('error', reject);
    req.end();
  });
}
export const upgradeHeaders = () => ({ Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
  'Sec-WebSocket-Key': randomBytes(16).toString('base64') });

// One text message as a WebSocket client sends it (masked).
export function clientFrame(text) {
  const payload = Buffer.from(text);
  const mask = randomBytes(4);
  let header;
  if (payload.length < 126) {
    header = Buffer.from([0x81, 0x80 | payload.length]);
  } else if (payload.length < 65536) {
    header = Buffer.from([0x81, 0x80 | 126, 0, 0]);
    header.writeUInt16BE(payload.length, 2);
  } else {
    header = Buffer.alloc(10);
    header[0] = 0x81;
    header[1] = 0x80 | 127;
    header.writeBigUInt64BE(BigInt(payload.length), 2);
  }
  for (let i = 0; i < payload.length; ++i) payload[i] ^= mask[i & 3];
  return Buffer.concat([header, mask, payload]);
}

// A process's resident memory in KiB, and the CPU time it has used in seconds.
export function residentKilobytes(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}
export function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}
// The children of a process.
export function childrenOf(pid) {
  return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
}

// Runs kestrim to its end: its exit code and standard error.
export function runTool(args, display) {
  const result = spawnSync(tool, args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 20000 });
  return { status: result.status, stderr: result.stderr };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

export async function openViewer(browser, url, { width = 1000, height = 700, deviceScaleFactor = 1, ignoreHTTPSErrors = false } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor, ignoreHTTPSErrors });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => Number(document.getElementById('screen').dataset.frames || 0) > 0, null,
    { timeout: 20000 });
  return page;
}

// The state the page's status line shows: connected, reconnecting, stopped, gone, impostor, closed.
export function pageState(page) {
  return page.evaluate(() => document.getElementById('status').dataset.state || '');
}

// The client point over the middle of a frame pixel, for the page as it is laid out now.
export async function pointOf(page, x, y) {
  return page.evaluate(([px, py]) => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    return { x: box.left + ((px + 0.5) * box.width) / canvas.width, y: box.top + ((py + 0.5) * box.height) / canvas.height };
  }, [x, y]);
}

// The mean colour of a rectangle of the canvas.
export function canvasMean(page, x, y, width, height) {
  return page.evaluate(([px, py, w, h]) => {
    const data = document.getElementById('screen').getContext('2d').getImageData(px, py, w, h).data;
    const sums = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) for (let c = 0; c < 3; ++c) sums[c] += data[i + c];
    return sums.map((sum) => Math.floor(sum / (w * h)));
  }, [x, y, width, height]);
}

export function canvasPixel(page, x, y) {
  return page.evaluate(([px, py]) => Array.from(
    document.getElementById('screen').getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3)), [x, y]);
}
