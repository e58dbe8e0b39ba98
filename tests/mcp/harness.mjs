// What the kestrim mcp tests stand on: a private Xvfb, the test's own X
// client watching it, kestrim mcp behind a real MCP client, and kestrim mcp
// spoken to line by line for what a well-behaved client never sends.
import { after, before } from 'node:test';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { createInterface } from 'node:readline';
import jpeg from 'jpeg-js';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

export const tool = process.env.KESTRIM_TOOL;
const observerPath = process.env.KESTRIM_OBSERVER;
if (!tool || !observerPath) throw new Error('set KESTRIM_TOOL and KESTRIM_OBSERVER (ctest does)');

const DEADLINE_MS = 10000;

// Lines of a child's output, taken one at a time with a deadline each.
class Lines {
  constructor(stream) {
    this.queue = [];
    this.waiters = [];
    createInterface({ input: stream }).on('line', (line) => {
      const waiter = this.waiters.shift();
      if (waiter) waiter(line);
      else this.queue.push(line);
    });
  }
  next(what, timeoutMs = DEADLINE_MS) {
    if (this.queue.length) return Promise.resolve(this.queue.shift());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${what} within ${timeoutMs} ms`)), timeoutMs);
      this.waiters.push((line) => {
        clearTimeout(timer);
        resolve(line);
      });
    });
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function startXvfb(width, height) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Lines(server.stdio[3]).next('display number from Xvfb');
  return { display: `:${number.trim()}`, stop: () => server.kill('SIGKILL') };
}

// A display number far above those -displayfd hands out, free now.
export function spareDisplayNumber() {
  for (;;) {
    const n = 400 + Math.floor(Math.random() * 500);
    if (!existsSync(`/tmp/.X${n}-lock`) && !existsSync(`/tmp/.X11-unix/X${n}`)) return n;
  }
}

// Xvfb on a display number of the caller's, so that it can end and come
// back on the same one; `stop` waits until it has gone.
export async function startXvfbOn(number, width, height) {
  const server = spawn('Xvfb', [`:${number}`, '-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  await new Lines(server.stdio[3]).next(`Xvfb on :${number}`);
  const gone = new Promise((resolve) => server.on('exit', resolve));
  return {
    display: `:${number}`,
    async stop() {
      server.kill('SIGTERM');
      await gone;
    },
  };
}

// Something on an X display's socket that accepts connections and never
// says a word: an X server that hangs.
export async function startSilentXServer(number) {
  const path = `/tmp/.X11-unix/X${number}`;
  const held = [];
  const server = createServer((socket) => held.push(socket));
  await new Promise((resolve) => server.listen(path, resolve));
  return {
    display: `:${number}`,
    stop() {
      for (const s of held) s.destroy();
      server.close();
      rmSync(path, { force: true });
    },
  };
}

// The agents a server has started and that are still alive.
export function childPids(pid) {
  try {
    return execFileSync('pgrep', ['-P', String(pid)]).toString().trim().split('\n').map(Number);
  } catch {
    return [];  // pgrep finds none
  }
}

export const openDescriptors = (pid) => readdirSync(`/proc/${pid}/fd`).length;

export async function startObserver(display) {
  const child = spawn(observerPath, [], { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = new Lines(child.stdout);
  const ask = async (command) => {
    child.stdin.write(command + '\n');
    return lines.next(`answer to "${command}" from the observer`);
  };
  if ((await lines.next('observer start')) !== 'ready') throw new Error('the observer did not start');
  return {
    clear: () => ask('clear'),
    showWindow: (r, g, b) => ask(`window ${r} ${g} ${b}`),
    events: async () => JSON.parse(await ask('events')),
    // Polls until `done(events)` holds; throws with the events seen when it never does.
    async waitFor(done, what) {
      const deadline = Date.now() + DEADLINE_MS;
      for (;;) {
        const events = await this.events();
        if (done(events)) return events;
        if (Date.now() > deadline) throw new Error(`never saw ${what}; saw ${JSON.stringify(events).slice(0, 2000)}`);
        await new Promise((r) => setTimeout(r, 50));
      }
    },
    stop: () => child.kill(),
  };
}

export async function connect(display, args = [], clientOptions = {}) {
  const client = new Client({ name: 'kestrim-tests', version: '1.0.0' }, clientOptions);
  const transport = new StdioClientTransport({
    command: tool,
    args: ['mcp', ...args],
    env: { ...process.env, DISPLAY: display },
    stderr: 'inherit',
  });
  await client.connect(transport);
  return client;
}

// For the tests of a describe block: a private display watched by the
// test's own X client, and with `mcpArgs` a client of kestrim mcp on it,
// started before the tests and ended after them. Its fields are there once
// the tests run.
export function desktopFor(width, height, { mcpArgs } = {}) {
  const desktop = {};
  before(async () => {
    desktop.xvfb = await startXvfb(width, height);
    desktop.display = desktop.xvfb.display;
    desktop.observer = await startObserver(desktop.display);
    if (mcpArgs) desktop.client = await connect(desktop.display, mcpArgs);
  });
  after(async () => {
    await desktop.client?.close();
    desktop.observer?.stop();
    desktop.xvfb?.stop();
  });
  return desktop;
}

// kestrim mcp with raw lines in and parsed messages (or the lines as they
// came) out.
export function rawServer(display, args = []) {
  const child = spawn(tool, ['mcp', ...args], { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = new Lines(child.stdout);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    pid: child.pid,
    exited,
    async send(line) {
      child.stdin.write(line + '\n');
      return JSON.parse(await lines.next(`answer to ${line.slice(0, 80)}`));
    },
    async sendRaw(line) {
      child.stdin.write(line + '\n');
      return lines.next(`answer to ${line.slice(0, 80)}`);
    },
    write: (line) => child.stdin.write(line + '\n'),
    next: async (timeoutMs) => JSON.parse(await lines.next('a message', timeoutMs)),
    // Whether a line comes within the time: the server stays quiet when it should.
    async quietFor(ms) {
      try {
        const line = await lines.next('nothing', ms);
        return line;
      } catch {
        return null;
      }
    },
    stop: () => child.stdin.end(),
  };
}

export const request = (id, method, params = {}) => JSON.stringify({ jsonrpc: '2.0', id, method, params });
export const initializeLine = (id, protocolVersion) =>
  request(id, 'initialize', { protocolVersion, capabilities: {}, clientInfo: { name: 't', version: '1' } });

export function imageOf(result) {
  const part = result.content.find((c) => c.type === 'image');
  if (!part) throw new Error(`no image in ${JSON.stringify(result).slice(0, 500)}`);
  if (part.mimeType !== 'image/jpeg') throw new Error(`image is ${part.mimeType}`);
  return jpeg.decode(Buffer.from(part.data, 'base64'), { useTArray: true });
}

export function textOf(result) {
  return result.content.filter((c) => c.type === 'text').map((c) => c.text).join('\n');
}

export function pixel(image, x, y) {
  const i = (y * image.width + x) * 4;
  return [image.data[i], image.data[i + 1], image.data[i + 2]];
}
