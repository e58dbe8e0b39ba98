// kestrim view end to end: a real chromium shows and drives the real agent on
// a private Xvfb; an X client of the tests' own sees what the desktop gets.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import https from 'node:https';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  canvasMean, canvasPixel, launchBrowser, openViewer, pointOf, request, runTool, socketPath, startObserver, startView,
  startXvfb, stopAll, until, upgradeHeaders,
} from './harness.mjs';

const WIDTH = 1280;
const HEIGHT = 800;
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 40);

let xvfb, observer, view, browser, page;

before(async () => {
  xvfb = await startXvfb(WIDTH, HEIGHT);
  observer = await startObserver(xvfb.display);
  view = await startView(xvfb.display);
  browser = await launchBrowser();
  page = await openViewer(browser, view.url);
});

after(async () => {
  await browser?.close();
  stopAll();
});

// The status of a request; an upgraded socket is closed at once.
async function statusOf(base, path, headers = {}) {
  const { status, socket } = await request(base, path, headers);
  socket?.destroy();
  return status;
}

describe('what the page shows', () => {
  test('the canvas shows the desktop at its size', async () => {
    const size = await page.evaluate(() => [document.getElementById('screen').width, document.getElementById('screen').height]);
    assert.deepEqual(size, [WIDTH, HEIGHT]);
    // The observer's background: red, green / blue, yellow quadrants.
    const expected = [[[224, 48, 32], 320, 200], [[32, 192, 64], 960, 200], [[32, 64, 224], 320, 600], [[240, 224, 32], 960, 600]];
    for (const [colour, x, y] of expected) {
      const pixel = await canvasPixel(page, x, y);
      assert.ok(near(pixel, colour), `pixel ${x},${y} is ${pixel}, expected about ${colour}`);
    }
  });

  test('after changes to a part of the screen, the canvas still matches the desktop', async () => {
    const patches = () => page.evaluate(() => Number(document.getElementById('screen').dataset.patches || 0));
    // 16-pixel blocks inside, outside and across the middle quarter's edges, and at the screen's corners.
    const blocks = [[0, 0], [304, 184], [320, 200], [312, 400], [632, 392], [944, 584], [952, 592], [960, 600],
      [640, 192], [1264, 784], [1264, 0], [0, 784]];
    const mismatches = async () => {
      const wrong = [];
      for (const [x, y] of blocks) {
        const desktop = (await observer.ask(`mean ${x} ${y} 16 16`, 'mean')).split(' ').slice(1).map(Number);
        const canvas = await canvasMean(page, x, y, 16, 16);
        if (!desktop.every((v, i) => Math.abs(v - canvas[i]) <= 16)) wrong.push(`${x},${y}: desktop ${desktop}, canvas ${canvas}`);
      }
      return wrong;
    };
    const steps = [
      ['the whole screen one colour', ['fill 806040']],
      // The middle quarter (320,200 to 960,600) as a terminal, scrolled and recoloured each time.
      ['a terminal over busy detail', ['detail', 'region d03040', 'region 30a050', 'region 4060d0', 'region c0c020']],
    ];
    for (const [what, commands] of steps) {
      const patchesBefore = await patches();
      for (const command of commands) {
        await observer.ask(command, 'filled');
        await new Promise((resolve) => setTimeout(resolve, 60));
      }
      await until(async () => (await mismatches()).length === 0, `the canvas to match ${what}`).catch(async () => {
        assert.fail(`${what}: ${(await mismatches()).join('; ')}`);
      });
      assert.ok(await patches() > patchesBefore, `${what} arrived as patches`);
    }
  });
});

describe('input from the page', () => {
  for (const layout of [{ width: 1000, height: 700, deviceScaleFactor: 1 }, { width: 700, height: 900, deviceScaleFactor: 2 }]) {
    test(`a click lands on the desktop pixel under it (${layout.width}x${layout.height} at ratio ${layout.deviceScaleFactor})`, async () => {
      const tab = await openViewer(browser, view.url, layout);
      for (const [x, y] of [[0, 0], [137, 411], [WIDTH - 1, HEIGHT - 1], [1001, 59]]) {
        const from = observer.mark();
        const point = await pointOf(tab, x, y);
        await tab.mouse.click(point.x, point.y);
        const press = await observer.waitFor((e) => e.type === 'ButtonRelease' && e.button === 1, `a click at ${x},${y}`, from);
        assert.deepEqual([press.x, press.y], [x, y]);
      }
      await tab.context().close();
    });
  }

  test('typed text, ASCII and not, and special keys arrive in an X client', async () => {
    await page.click('#screen');
    const from = observer.mark();
    await page.keyboard.type('Hello, wörld ✓ 日本');
    await page.keyboard.press('Enter');
    await until(() => observer.typed(from).endsWith('\n'), 'the typed text');
    assert.equal(observer.typed(from), 'Hello, wörld ✓ 日本\n');
  });

  test('the wheel scrolls', async () => {
    const point = await pointOf(page, 640, 400);
    await page.mouse.move(point.x, point.y);
    let from = observer.mark();
    await page.mouse.wheel(0, 90);  // down, three of the agent's wheel clicks
    await observer.waitFor((e) => e.type === 'ButtonPress' && e.button === 5, 'a scroll down', from);
    from = observer.mark();
    await page.mouse.wheel(0, -90);
    await observer.waitFor((e) => e.type === 'ButtonPress' && e.button === 4, 'a scroll up', from);
  });

  test('a drag moves with the button held, for each button', async () => {
    for (const [button, number, mask] of [['left', 1, 256], ['right', 3, 1024]]) {
      const from = observer.mark();
      const start = await pointOf(page, 200, 200);
      const end = await pointOf(page, 600, 500);
      await page.mouse.move(start.x, start.y);
      await page.mouse.down({ button });
      await page.mouse.move(end.x, end.y, { steps: 8 });
      await page.mouse.up({ button });
      const release = await observer.waitFor((e) => e.type === 'ButtonRelease' && e.button === number, `the ${button} release`, from);
      assert.deepEqual([release.x, release.y], [600, 500]);
      const events = observer.events(from);
      const press = events.find((e) => e.type === 'ButtonPress' && e.button === number);
      assert.deepEqual([press.x, press.y], [200, 200]);
      assert.ok(events.some((e) => e.type === 'Motion' && (e.state & mask) && e.x > 200 && e.x < 600), 'motion while held');
    }
  });

  test('losing the focus or closing the tab releases a held button', async () => {
    const tab = await openViewer(browser, view.url);
    const point = await pointOf(tab, 300, 300);
    for (const leave of [() => tab.evaluate(() => window.dispatchEvent(new Event('blur'))), () => tab.close()]) {
      const from = observer.mark();
      await tab.mouse.move(point.x, point.y).catch(() => {});
      await tab.mouse.down();
      await observer.waitFor((e) => e.type === 'ButtonPress' && e.button === 1, 'the press', from);
      await leave();
      await observer.waitFor((e) => e.type === 'ButtonRelease' && e.button === 1, 'the release', from);
    }
  });
});

describe('clipboard', () => {
  test('desktop to browser when the desktop clipboard changes', async () => {
    const text = 'from the desktop ✂';
    const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i'], { env: { ...process.env, DISPLAY: xvfb.display } });
    owner.stdin.end(text);
    try {
      await until(async () => (await page.evaluate(() => navigator.clipboard.readText())) === text, 'the browser clipboard');
    } finally {
      owner.kill();
    }
  });

  test('browser to desktop on paste', async () => {
    const text = 'from the browser ✓';
    await page.evaluate((t) => {
      const data = new DataTransfer();
      data.setData('text/plain', t);
      document.getElementById('keyboard').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    }, text);
    await until(() => spawnSync('xclip', ['-o', '-selection', 'clipboard'], { env: { ...process.env, DISPLAY: xvfb.display }, encoding: 'utf8', timeout: 5000 }).stdout === text, 'the desktop clipboard');
  });
});

describe('security', () => {
  test("the socket needs a proof of the token, never the token, and the page's own origin and host", async () => {
    const { base, token } = view;
    const host = new URL(base).host;
    const fresh = () => socketPath(token).path;
    const replayed = fresh();
    const cases = [
      ['nothing', '/ws', {}, 401],
      ['the token itself', `/ws?token=${token}`, {}, 401],
      ['a proof under another token', socketPath('0'.repeat(32)).path, {}, 401],
      ['a foreign origin', fresh(), { Origin: 'http://evil.example' }, 403],
      ['an origin of another port', fresh(), { Origin: 'http://127.0.0.1:1' }, 403],
      ['a foreign host', fresh(), { Host: `evil.example:${new URL(base).port}` }, 403],
      ['a proof and the page origin', replayed, { Origin: `http://${host}` }, 101],
      ['the same proof again', replayed, { Origin: `http://${host}` }, 401],
    ];
    for (const [what, path, headers, status] of cases) {
      assert.equal(await statusOf(base, path, { ...upgradeHeaders(), ...headers }), status, what);
    }
    assert.equal(await statusOf(base, '/'), 200);
    assert.equal(await statusOf(base, '/', { Host: 'rebound.example:80' }), 403, 'the page under a rebound name');
  });

  test('a non-loopback address is refused without TLS', () => {
    const result = runTool(['view', '--listen', '0.0.0.0:0'], xvfb.display);
    assert.equal(result.status, 2);
    assert.match(result.stderr, /not a loopback address, needs --tls-cert/);
  });

  test('with TLS the page is served over HTTPS', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'kestrim-tls-'));
    const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
      '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')], { stdio: 'ignore' });
    assert.equal(made.status, 0);
    const secure = await startView(xvfb.display, ['--tls-cert', join(dir, 'cert.pem'), '--tls-key', join(dir, 'key.pem')]);
    assert.match(secure.url, /^https:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{32}$/);
    const status = await new Promise((resolve, reject) => {
      https.get(`${secure.base}/`, { rejectUnauthorized: false }, (res) => { res.resume(); resolve(res.statusCode); }).on('error', reject);
    });
    assert.equal(status, 200);
    secure.child.kill();
  });

  test('bad messages close that tab only and never reach the agent', async () => {
    const from = observer.mark();
    const bad = ['HELLO', 'A|0.5', 'A|nan|0.5|click', 'A|0.5|0.5|click|more', 'A|2|0.5|click', 'C|left|squeeze', 'K|ctrl+a\nA|0.5|0.5|click',
      'T|!!!', 'STREAM|60|100|1', 'BINARY', 'BIG', 'ACK'];
    for (const message of bad) {
      // Each after the HELLO and a JOIN, as the page's own messages come.
      const code = await page.evaluate(([m, path]) => new Promise((resolve) => {
        const ws = new WebSocket(`ws://${location.host}${path}`);
        ws.onmessage = (event) => {
          if (typeof event.data !== 'string' || !event.data.startsWith('HELLO|')) return;
          ws.send('JOIN');
          if (m === 'BINARY') ws.send(new Uint8Array([0x41, 0x7c, 0x30]));
          else if (m === 'BIG') ws.send('T|' + 'A'.repeat(2 * 1024 * 1024));
          else if (m === 'ACK') for (let i = 0; i < 3; ++i) ws.send('ACK');
          else ws.send(m);
        };
        ws.onclose = (event) => resolve(event.code);
      }), [message, socketPath(view.token).path]);
      assert.ok(code === 1008 || code === 1009 || code === 1006, `${message} closed with ${code}`);
    }
    // The first tab still works, and its click is the only input the desktop got: each bad
    // socket had closed before it, on the same server and agent.
    const control = await pointOf(page, 70, 80);
    await page.mouse.click(control.x, control.y);
    await observer.waitFor((e) => e.type === 'ButtonRelease' && e.x === 70 && e.y === 80, 'the control click', from);
    assert.deepEqual(observer.events(from).filter((e) => e.type !== 'Motion' && !(e.x === 70 && e.y === 80)), []);
  });

  test('--view-only drops every input; --max-viewers refuses one tab more', async () => {
    const watcher = await startView(xvfb.display, ['--view-only', '--max-viewers', '1']);
    const tab = await openViewer(browser, watcher.url);
    assert.equal(await statusOf(watcher.base, socketPath(watcher.token).path, upgradeHeaders()), 503);
    const from = observer.mark();
    const point = await pointOf(tab, 900, 100);
    await tab.mouse.click(point.x, point.y);
    await tab.keyboard.type('ignored');
    await tab.mouse.wheel(0, 300);
    // The same kinds of input through the working viewer, after, show that the observer is listening.
    const control = await pointOf(page, 50, 60);
    await page.mouse.click(control.x, control.y);
    await observer.waitFor((e) => e.type === 'ButtonRelease' && e.x === 50 && e.y === 60, 'the control click', from);
    const others = observer.events(from).filter((e) => e.type !== 'Motion' && !(e.x === 50 && e.y === 60));
    assert.deepEqual(others, []);
    await tab.context().close();
    watcher.child.kill();
  });
});
