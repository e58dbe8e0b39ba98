// kestrim mcp --view: a person watches in Debian's chromium what the model
// does through the real MCP client, and takes over with the keyboard while
// the session goes on; the test's own X client sees what the desktop gets.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { imageOf, startObserver, startXvfb, textOf, tool } from './harness.mjs';

const WIDTH = 1920;
const HEIGHT = 1080;

// kestrim mcp --view behind the SDK's client; resolves once it says where the view is.
async function connectWithView(display) {
  const client = new Client({ name: 'kestrim-tests', version: '1.0.0' });
  const transport = new StdioClientTransport({
    command: tool, args: ['mcp', '--view'], env: { ...process.env, DISPLAY: display }, stderr: 'pipe',
  });
  const viewUrl = new Promise((resolve) => {
    createInterface({ input: transport.stderr }).on('line', (line) => {
      const found = line.match(/the view on (\S+)/);
      if (found) resolve(found[1]);
    });
  });
  await client.connect(transport);
  return { client, url: await viewUrl };
}

// The page's drawing of the remote pointer, in frame pixels.
function pagePointer(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const pointer = document.getElementById('pointer').getBoundingClientRect();
    const canvas = document.getElementById('screen');
    if (document.getElementById('pointer').hidden) return null;
    // The drawing's tip is one pointer pixel in from its corner.
    const scale = screen.width / canvas.width;
    return [Math.round((pointer.left - screen.left) / scale + 1), Math.round((pointer.top - screen.top) / scale + 1)];
  });
}

describe('kestrim mcp --view', () => {
  let xvfb, observer, mcp, browser, page;
  before(async () => {
    xvfb = await startXvfb(WIDTH, HEIGHT);
    observer = await startObserver(xvfb.display);
    mcp = await connectWithView(xvfb.display);
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'],
    });
    page = await (await browser.newContext({ viewport: { width: 1100, height: 900 } })).newPage();
    await page.goto(mcp.url);
    await page.waitForFunction(() => Number(document.getElementById('screen').dataset.frames || 0) > 0, null,
      { timeout: 20000 });
  });
  after(async () => {
    await browser?.close();
    await mcp?.client.close();
    observer?.stop();
    xvfb?.stop();
  });

  // One stream for both: the page's frames at the display's size, the model's screenshots at theirs.
  let shot;
  test('the page shows the desktop at full size while the model\'s screenshots stay at theirs', async () => {
    await page.waitForFunction(([w, h]) => {
      const canvas = document.getElementById('screen');
      return canvas.width === w && canvas.height === h;
    }, [WIDTH, HEIGHT], { timeout: 10000 });
    shot = imageOf(await mcp.client.callTool({ name: 'screenshot', arguments: {} }));
    assert.deepEqual([shot.width, shot.height], [1424, 804]);
  });

  test('the model\'s click is seen in the page', async () => {
    for (const [sx, sy] of [[100, 120], [300, 100]]) {
      const [x, y] = [Math.round((sx * (WIDTH - 1)) / (shot.width - 1)), Math.round((sy * (HEIGHT - 1)) / (shot.height - 1))];
      await observer.clear();
      await mcp.client.callTool({ name: 'click', arguments: { x: sx, y: sy } });
      const events = await observer.waitFor((es) => es.some((e) => e.type === 'release'), 'the model\'s click on the desktop');
      assert.deepEqual([events.find((e) => e.type === 'press').x, events.find((e) => e.type === 'press').y], [x, y]);
      const deadline = Date.now() + 10000;
      let shown;
      do {
        shown = await pagePointer(page);
        if (shown && Math.abs(shown[0] - x) <= 1 && Math.abs(shown[1] - y) <= 1) break;
        await new Promise((r) => setTimeout(r, 50));
      } while (Date.now() < deadline);
      assert.ok(shown && Math.abs(shown[0] - x) <= 1 && Math.abs(shown[1] - y) <= 1, `the page shows the pointer at ${shown}`);
    }
  });

  test('what the model changes on the screen the page shows', async () => {
    const colourAt = () => page.evaluate(() =>
      Array.from(document.getElementById('screen').getContext('2d').getImageData(800, 500, 1, 1).data.slice(0, 3)));
    // The observer's window covers display 400..1199 x 200..799.
    for (const colour of [[255, 0, 0], [0, 0, 255]]) {
      await observer.showWindow(...colour);
      await mcp.client.callTool({ name: 'wait', arguments: {} });
      await page.waitForFunction((c) => {
        const p = document.getElementById('screen').getContext('2d').getImageData(800, 500, 1, 1).data;
        return c.every((v, i) => Math.abs(p[i] - v) < 40);
      }, colour, { timeout: 10000 });
      assert.ok((await colourAt()).every((v, i) => Math.abs(v - colour[i]) < 40));
    }
  });

  test('the person\'s typing reaches the desktop while the MCP session goes on', async () => {
    await page.click('#screen', { position: { x: 20, y: 560 } });
    await observer.clear();
    const typing = page.keyboard.type('from the person', { delay: 20 });
    // The model's calls go on meanwhile, answered as ever.
    const during = await mcp.client.callTool({ name: 'cursor_position', arguments: {} });
    assert.match(textOf(during), /^\d+,\d+$/);
    await typing;
    const typed = (es) => es.filter((e) => e.type === 'keypress').map((e) => e.text).join('');
    await observer.waitFor((es) => typed(es) === 'from the person', 'the person\'s typing');
    await mcp.client.callTool({ name: 'type', arguments: { text: ' and the model' } });
    await observer.waitFor((es) => typed(es) === 'from the person and the model', 'the model\'s typing after it');
  });
});
