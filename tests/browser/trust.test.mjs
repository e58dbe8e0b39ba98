// What a page of kestrim view trusts and tells: only a server that proves
// it knows the token, never the token itself; and what the server says to
// the person starting it. A real chromium and the real agent on a private Xvfb.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { networkInterfaces, tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  launchBrowser, openViewer, pageState, runTool, startObserver, startView, startXvfb, stopAll, until,
} from './harness.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let xvfb, observer, browser;

before(async () => {
  xvfb = await startXvfb(1024, 768);
  observer = await startObserver(xvfb.display);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  stopAll();
});

// A program that takes the port after the server has gone and speaks just
// enough WebSocket to be connected to: it records the upgrade requests and
// the kind of every message it is sent, and answers with `hello`, if any.
function startImpostor(port, hello) {
  const seen = { urls: [], messages: [] };
  const server = http.createServer((req, res) => res.end('not kestrim'));
  server.on('upgrade', (req, socket) => {
    seen.urls.push(req.url);
    const accept = createHash('sha1').update(`${req.headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`)
      .digest('base64');
    socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
      `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
    if (hello) socket.write(Buffer.concat([Buffer.from([0x81, hello.length]), Buffer.from(hello)]));
    let pending = Buffer.alloc(0);
    socket.on('data', (data) => {
      pending = Buffer.concat([pending, data]);
      for (;;) {
        if (pending.length < 2) return;
        const short = pending[1] & 0x7f;
        const lengthBytes = short === 126 ? 2 : short === 127 ? 8 : 0;
        if (pending.length < 6 + lengthBytes) return;
        const length = short === 126 ? pending.readUInt16BE(2) : short === 127 ? Number(pending.readBigUInt64BE(2)) : short;
        if (pending.length < 6 + lengthBytes + length) return;
        const opcode = pending[0] & 0x0f;
        seen.messages.push(opcode === 8 ? 'close' : opcode === 1 ? 'text' : opcode === 2 ? 'binary' : `opcode ${opcode}`);
        pending = pending.subarray(6 + lengthBytes + length);
      }
    });
    socket.on('error', () => {});
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve({ server, seen })));
}

function paste(page, text) {
  return page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.getElementById('keyboard').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);
}

function makeCertificate(encrypted) {
  const dir = mkdtempSync(join(tmpdir(), 'kestrim-tls-'));
  const key = join(dir, 'key.pem');
  const cert = join(dir, 'cert.pem');
  const pass = encrypted ? ['-aes-256-cbc', '-pass', 'pass:secret'] : [];
  assert.equal(spawnSync('openssl', ['genpkey', '-algorithm', 'RSA', '-pkeyopt', 'rsa_keygen_bits:2048', ...pass, '-out', key],
    { stdio: 'ignore' }).status, 0);
  assert.equal(spawnSync('openssl', ['req', '-x509', '-key', key, ...(encrypted ? ['-passin', 'pass:secret'] : []),
    '-subj', '/CN=127.0.0.1', '-days', '1', '-out', cert], { stdio: 'ignore' }).status, 0);
  return { key, cert };
}

describe('a page trusts only its own server', () => {
  for (const [kind, hello] of [['answers with a forged proof', `HELLO|${'0'.repeat(64)}`], ['answers nothing', null]]) {
    test(`a page left open after its server crashed sends nothing to a program on the port that ${kind}`, async () => {
      const view = await startView(xvfb.display);
      const page = await openViewer(browser, view.url);
      const port = Number(new URL(view.base).port);
      view.child.kill('SIGKILL');
      await view.exited;
      const impostor = await startImpostor(port, hello);
      await until(() => impostor.seen.urls.length > 0, 'the page to reach the impostor');
      // The person at the page goes on typing and pasting.
      await page.click('#screen');
      await page.keyboard.type('typed secret');
      await paste(page, 'clipboard secret');
      await sleep(hello ? 1500 : 6500);
      for (const url of impostor.seen.urls) assert.ok(!url.includes(view.token), `the token went out in ${url}`);
      assert.deepEqual(impostor.seen.messages.filter((m) => m !== 'close'), []);
      if (hello) {
        assert.equal(await pageState(page), 'impostor');
        const tries = impostor.seen.urls.length;
        await sleep(2000);
        assert.equal(impostor.seen.urls.length, tries, 'the page came back after it knew');
      }
      impostor.server.close();
      await page.context().close();
    });
  }

  test('a page gives up on a server that has been gone for 30 s, and says so', async () => {
    const view = await startView(xvfb.display);
    const page = await openViewer(browser, view.url);
    view.child.kill('SIGKILL');
    await until(async () => (await pageState(page)) === 'reconnecting', 'the page to try again');
    await until(async () => (await pageState(page)) === 'gone', 'the page to give up', 40000);
    assert.match(await page.textContent('#status'), /no longer running here/);
    await page.context().close();
  });

  test('a paste larger than the desktop clipboard takes is not sent, the page says so and stays connected', async () => {
    const view = await startView(xvfb.display);
    const page = await openViewer(browser, view.url);
    await paste(page, 'x'.repeat(1_500_000));
    await until(async () => /Not pasted: the text is 1465 KiB/.test(await page.textContent('#status')), 'the notice');
    await sleep(1500);
    assert.equal(await pageState(page), 'connected');
    // The next paste, of a size the desktop takes, still works.
    await paste(page, 'small enough ✓');
    await until(() => spawnSync('xclip', ['-o', '-selection', 'clipboard'],
      { env: { ...process.env, DISPLAY: xvfb.display }, encoding: 'utf8', timeout: 5000 }).stdout === 'small enough ✓',
    'the desktop clipboard');
    await page.context().close();
    view.child.kill();
  });
});

describe('what the person starting it is told', () => {
  test('an encrypted TLS key is refused with a message, not a pass phrase prompt', () => {
    const { key, cert } = makeCertificate(true);
    const started = Date.now();
    const result = runTool(['view', '--listen', '127.0.0.1:0', '--tls-cert', cert, '--tls-key', key], xvfb.display);
    assert.equal(result.status, 2);
    assert.match(result.stderr, /is encrypted with a pass phrase/);
    assert.ok(Date.now() - started < 10000);
  });

  test('listening on 0.0.0.0 prints URLs a browser can open, the first not a loopback one', async () => {
    const { key, cert } = makeCertificate(false);
    const view = await startView(xvfb.display, ['--tls-cert', cert, '--tls-key', key], { listen: '0.0.0.0:0' });
    await sleep(300);
    const port = new URL(view.url).port;
    const ours = Object.values(networkInterfaces()).flat().filter((a) => a.family === 'IPv4').map((a) => a.address);
    const hosts = view.urls.map((u) => new URL(u).hostname);
    assert.ok(!hosts.includes('0.0.0.0'), view.urls.join('\n'));
    assert.deepEqual(new Set(hosts), new Set(ours));
    if (ours.some((a) => a !== '127.0.0.1')) assert.notEqual(hosts[0], '127.0.0.1');
    for (const url of view.urls) assert.match(url, new RegExp(`^https://[0-9.]+:${port}/#token=${view.token}$`));
    const status = await new Promise((resolve, reject) => {
      https.get(`https://127.0.0.1:${port}/`, { rejectUnauthorized: false }, (res) => { res.resume(); resolve(res.statusCode); })
        .on('error', reject);
    });
    assert.equal(status, 200);
    view.child.kill();
  });
});
