// chromium driven over its DevTools pipe with only the calls the bench makes.
// A test driver enables the Network domain on every page it opens, and
// chromium then hands it a Base64 copy of every WebSocket message the page
// receives: work a user's browser never does, costing most the viewer that
// moves the most bytes.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export async function launchBareBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'kestrim-bench-browser-'));
  const child = spawn('/usr/bin/chromium', ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
    '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--remote-debugging-pipe', `--user-data-dir=${profile}`, 'about:blank'],
  { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  let lastId = 0;
  let pending = '';
  const answers = new Map();
  // Messages travel each way as JSON, each ended by a NUL.
  child.stdio[4].on('data', (data) => {
    pending += data.toString();
    for (let end = pending.indexOf('\0'); end >= 0; end = pending.indexOf('\0')) {
      const message = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      const answer = answers.get(message.id);
      if (!answer) continue;
      answers.delete(message.id);
      if (message.error) answer.reject(new Error(`${answer.method}: ${message.error.message}`));
      else answer.resolve(message.result);
    }
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = ++lastId;
    answers.set(id, { resolve, reject, method });
    child.stdio[3].write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
  });

  async function open(url, { width, height }) {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    const page = {
      setViewportSize: (size) => send('Emulation.setDeviceMetricsOverride',
        { width: size.width, height: size.height, deviceScaleFactor: 1, mobile: false }, sessionId),
      // `fn` runs in the page with `arg`; its result, awaited, comes back by value.
      evaluate: async (fn, arg) => {
        const { result, exceptionDetails } = await send('Runtime.evaluate', {
          expression: `(${fn})(${JSON.stringify(arg)})`, awaitPromise: true, returnByValue: true }, sessionId);
        if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
        return result.value;
      },
      waitForFunction: async (fn, timeoutMs = 20000) => {
        for (const end = Date.now() + timeoutMs; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
          if (await page.evaluate(fn).catch(() => false)) return;
        }
        throw new Error(`timed out waiting in ${url} for ${fn}`);
      },
      throttle: (rate) => send('Emulation.setCPUThrottlingRate', { rate }, sessionId),
      close: () => send('Target.closeTarget', { targetId }),
    };
    await page.setViewportSize({ width, height });
    await send('Page.navigate', { url }, sessionId);
    return page;
  }

  async function close() {
    child.kill();
    await exited;
    rmSync(profile, { recursive: true, force: true });
  }

  return { pid: child.pid, open, close };
}
