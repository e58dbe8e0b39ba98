// kestrim view under load and abuse: no tab, and nobody else on the machine,
// can stop it serving the others. A real chromium, the real agent on a
// private Xvfb, and raw sockets of the tests' own.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import {
  childrenOf, clientFrame, cpuSeconds, launchBrowser, openViewer, pageState, pointOf, request, residentKilobytes,
  socketPath, startObserver, startView, startXvfb, stopAll, until, upgradeHeaders,
} from './harness.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// How the view ended, or 'still running' after `ms`.
const endOf = (view, ms) => Promise.race([view.exited, sleep(ms).then(() => 'still running')]);
const framesOf = (page) => page.evaluate(() => Number(document.getElementById('screen').dataset.frames || 0));

let xvfb, observer, browser;

before(async () => {
  xvfb = await startXvfb(1280, 800);
  observer = await startObserver(xvfb.display);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  stopAll();
});

// Changes the whole screen, so that frames keep coming.
async function keepTheScreenBusy(times) {
  for (let i = 0; i < times; ++i) await observer.ask(`fill ${['806040', '204080', '40a040'][i % 3]}`, 'filled');
}

// A socket of the page's protocol that has sent its JOIN, and may stop reading.
async function joinedSocket(view) {
  const { status, socket } = await request(view.base, socketPath(view.token).path, upgradeHeaders());
  assert.equal(status, 101);
  socket.write(clientFrame('JOIN'));
  return socket;
}

describe('one tab cannot stop the others', () => {
  test('a long CJK paste in one tab: the other keeps getting frames, a page load answers, Ctrl+C ends at once', async () => {
    const view = await startView(xvfb.display);
    const typist = await openViewer(browser, view.url);
    const watcher = await openViewer(browser, view.url);
    // 40,000 characters, none in the keymap (about 10 ms each for the agent),
    // which the page sends as three T messages: more than a pipe holds.
    const text = Array.from({ length: 40000 }, (_, i) => String.fromCodePoint(0x4E00 + (i % 20000))).join('');
    const from = observer.mark();
    await typist.evaluate((t) => {
      const keyboard = document.getElementById('keyboard');
      keyboard.value = t;
      keyboard.dispatchEvent(new InputEvent('input'));
    }, text);
    await observer.waitFor((e) => e.type === 'Key' && e.text, 'the first typed character', from);

    const before = await framesOf(watcher);
    await keepTheScreenBusy(6);
    await until(async () => (await framesOf(watcher)) >= before + 3, 'frames in the other tab while the first types', 4000);
    const asked = Date.now();
    assert.equal((await request(view.base, '/')).status, 200);
    assert.ok(Date.now() - asked < 1000, `a page load took ${Date.now() - asked} ms`);
    assert.ok(observer.typed(from).length < text.length, 'the typing was still going on');

    const stopped = Date.now();
    view.child.kill('SIGINT');
    assert.deepEqual(await endOf(view, 5000), { code: 0, signal: null });
    assert.ok(Date.now() - stopped < 3000, `SIGINT took ${Date.now() - stopped} ms`);
    await until(async () => (await pageState(watcher)) === 'stopped', 'the page to say the server stopped');
    await typist.context().close();
    await watcher.context().close();
  });

  test('a tab that sends more input than the desktop takes is told and closed', async () => {
    const view = await startView(xvfb.display);
    const tab = await openViewer(browser, view.url);
    const chunk = `T|${Buffer.from('\u4E00'.repeat(21845)).toString('base64')}`;
    const seen = await tab.evaluate(([path, message]) => new Promise((resolve) => {
      const texts = [];
      const ws = new WebSocket(`ws://${location.host}${path}`);
      ws.onmessage = (event) => {
        if (typeof event.data !== 'string') return;
        texts.push(event.data);
        if (!event.data.startsWith('HELLO|')) return;
        ws.send('JOIN');
        for (let i = 0; i < 40; ++i) ws.send(message);  // 2.6 MB of text to type
      };
      ws.onclose = (event) => resolve({ code: event.code, texts });
    }), [socketPath(view.token).path, chunk]);
    assert.equal(seen.code, 1008);
    assert.ok(seen.texts.some((t) => t.startsWith('BYE|more input came than the desktop takes')), seen.texts.join(', '));
    // The server, and the tab's own page, go on.
    assert.equal(await pageState(tab), 'connected');
    assert.equal(view.child.exitCode, null);
    await tab.context().close();
    view.child.kill();
  });

  test("a tab that never reads keeps the server's memory bounded", async () => {
    const view = await startView(xvfb.display);
    const viewer = await openViewer(browser, view.url);
    // A 1 MiB clipboard on the desktop, owned by xclip.
    const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i'], { env: { ...process.env, DISPLAY: xvfb.display } });
    owner.stdin.end('\u00e9'.repeat(524000));
    await sleep(300);
    const start = residentKilobytes(view.child.pid);

    // 200 requests for it, each answered with 1.4 MB for every tab, never read.
    const reader = await joinedSocket(view);
    reader.pause();
    for (let i = 0; i < 200; ++i) reader.write(clientFrame('CLIP_GET'));
    // Acknowledgements of frames it never read, on a busy screen.
    const acker = await joinedSocket(view);
    acker.pause();
    const acking = setInterval(() => acker.write(clientFrame('ACK')), 20);
    await keepTheScreenBusy(30);
    await sleep(3000);
    clearInterval(acking);

    const grown = residentKilobytes(view.child.pid) - start;
    assert.ok(grown < 60 * 1024, `the server grew by ${Math.round(grown / 1024)} MB`);
    await until(() => view.stderr.some((l) => /acknowledged that was never sent/.test(l)),
      'the acknowledging tab to be closed', 5000);
    // The tab that reads still gets frames.
    const frames = await framesOf(viewer);
    await keepTheScreenBusy(3);
    await until(async () => (await framesOf(viewer)) > frames, 'a frame in the reading tab');
    owner.kill();
    reader.destroy();
    acker.destroy();
    await viewer.context().close();
    view.child.kill();
  });

  test('a frozen tab that holds a button has it released; a tab that ends releases only its own', async () => {
    const view = await startView(xvfb.display);
    const dragging = await openViewer(browser, view.url);
    const other = await openViewer(browser, view.url);
    const from = observer.mark();
    const a = await pointOf(dragging, 300, 300);
    await dragging.mouse.move(a.x, a.y);
    await dragging.mouse.down();
    await observer.waitFor((e) => e.type === 'ButtonPress' && e.button === 1, 'the first tab pressing left', from);
    const b = await pointOf(other, 500, 500);
    await other.mouse.move(b.x, b.y);
    await other.mouse.down({ button: 'right' });
    await observer.waitFor((e) => e.type === 'ButtonPress' && e.button === 3, 'the second tab pressing right', from);

    await other.context().close();
    await observer.waitFor((e) => e.type === 'ButtonRelease' && e.button === 3, "the closed tab's release", from);
    await sleep(500);
    assert.ok(!observer.events(from).some((e) => e.type === 'ButtonRelease' && e.button === 1),
      "the other tab's drag was released with it");

    // The first tab's script stops answering, its button still down.
    const frozen = Date.now();
    dragging.evaluate(() => { const end = Date.now() + 15000; while (Date.now() < end); }).catch(() => {});
    await observer.waitFor((e) => e.type === 'ButtonRelease' && e.button === 1, "the frozen tab's release", from, 12000);
    assert.ok(Date.now() - frozen < 9000, `released after ${Date.now() - frozen} ms`);
    await dragging.context().close();
    view.child.kill();
  });

  test('the agent killed with tabs open ends kestrim view with a message and status 1', async () => {
    for (let round = 0; round < 3; ++round) {
      const view = await startView(xvfb.display);
      const tab = await openViewer(browser, view.url);
      const [agent] = childrenOf(view.child.pid);
      let moving = true;
      const moves = (async () => {
        for (let x = 0; moving && x < 400; ++x) await tab.mouse.move(100 + x, 200).catch(() => {});
      })();
      await sleep(100);
      process.kill(agent, 'SIGKILL');
      const end = await endOf(view, 10000);
      moving = false;
      await moves;
      assert.deepEqual(end, { code: 1, signal: null }, `round ${round}`);
      assert.ok(view.stderr.some((l) => /the agent has ended; stopping/.test(l)), view.stderr.join('\n'));
      await until(async () => (await pageState(tab)) === 'stopped', 'the page to say the server stopped');
      await tab.context().close();
    }
  });
});

describe('nobody on the machine can lock viewers out', () => {
  test('1,100 connections without a token at a 1,024 descriptor limit: a real tab still connects, no core spins', async () => {
    const view = await startView(xvfb.display, [], { prefix: ['prlimit', '--nofile=1024:1024', '--'] });
    const { hostname, port } = new URL(view.base);
    const sockets = [];
    for (let i = 0; i < 1100; ++i) {
      sockets.push(await new Promise((resolve) => {
        const socket = net.connect({ host: hostname, port: Number(port) }, () => resolve(socket));
        socket.on('error', () => resolve(socket));
      }));
    }
    const cpu = cpuSeconds(view.child.pid);
    await sleep(2000);
    const spent = cpuSeconds(view.child.pid) - cpu;
    assert.ok(spent < 0.5, `the server used ${spent} s of CPU in 2 s`);
    const asked = Date.now();
    const tab = await openViewer(browser, view.url);
    assert.ok(Date.now() - asked < 5000, `the tab took ${Date.now() - asked} ms to connect`);
    for (const socket of sockets) socket.destroy();
    await tab.context().close();
    view.child.kill();
  });

  test('a connection that sends nothing is closed within the header deadline', async () => {
    const view = await startView(xvfb.display);
    const { hostname, port } = new URL(view.base);
    const opened = Date.now();
    const socket = net.connect({ host: hostname, port: Number(port) });
    await new Promise((resolve) => socket.on('close', resolve).on('error', resolve).setTimeout(20000, () => resolve()));
    const lived = Date.now() - opened;
    assert.ok(lived >= 8000 && lived < 13000, `it lived ${lived} ms`);
    view.child.kill();
  });

  test('upgrades arriving together cannot pass --max-viewers', async () => {
    const view = await startView(xvfb.display, ['--max-viewers', '2']);
    const answers = await Promise.all(Array.from({ length: 20 },
      () => request(view.base, socketPath(view.token).path, upgradeHeaders())));
    const count = (status) => answers.filter((a) => a.status === status).length;
    assert.equal(count(101), 2);
    assert.equal(count(503), 18);
    for (const a of answers) a.socket?.destroy();
    // Their seats come back once they have gone.
    await until(async () => {
      const { status, socket } = await request(view.base, socketPath(view.token).path, upgradeHeaders());
      socket?.destroy();
      return status === 101;
    }, 'a seat again');
    view.child.kill();
  });
});
