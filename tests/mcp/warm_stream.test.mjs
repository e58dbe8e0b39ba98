// wait and screenshots on kestrim mcp's warm stream: a change is seen at
// once, stillness is confirmed by the agent, and a screenshot never shows
// the screen from before the call.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { childPids, connect, imageOf, pixel, sleep, startObserver, startXvfb, textOf } from './harness.mjs';

// The observer's window covers display 400..1199 x 200..799.
const dominant = (rgb) => rgb.indexOf(Math.max(...rgb));

describe('kestrim mcp watches the screen', () => {
  let xvfb, observer, client;
  before(async () => {
    xvfb = await startXvfb(1280, 1024);
    observer = await startObserver(xvfb.display);
    client = await connect(xvfb.display);
    imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
  });
  after(async () => {
    await client?.close();
    observer?.stop();
    xvfb?.stop();
  });

  test('wait until change returns once the screen changed and then was still for 0.3 s', async () => {
    const started = Date.now();
    const waiting = client.callTool({ name: 'wait', arguments: { until: 'change', seconds: 5 } });
    await sleep(400);
    await observer.showWindow(0, 200, 0);
    const result = await waiting;
    const took = Date.now() - started;
    assert.deepEqual(result.structuredContent, { changed: true, still: true });
    assert.ok(took >= 700 && took < 1500, `returned after ${took} ms`);
  });

  test('a stall of the agent on a changing screen is not stillness', async () => {
    let flickering = true;
    const flicker = (async () => {
      for (let i = 0; flickering; ++i) {
        await observer.showWindow(i % 2 ? 255 : 0, 0, i % 2 ? 0 : 255);
        await sleep(50);
      }
    })();
    const [agent] = childPids(client.transport.pid);
    try {
      const waiting = client.callTool({ name: 'wait', arguments: { seconds: 2 } });
      await sleep(300);
      process.kill(agent, 'SIGSTOP');
      await sleep(600);
      process.kill(agent, 'SIGCONT');
      const result = await waiting;
      assert.deepEqual(result.structuredContent, { changed: true, still: false }, textOf(result));
    } finally {
      process.kill(agent, 'SIGCONT');
      flickering = false;
      await flicker;
    }
  });

  test('a screenshot right after a change shows it, every time', async () => {
    const colours = [[255, 0, 0], [0, 255, 0], [0, 0, 255]];
    const shot = imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
    const [x, y] = [Math.round((800 * (shot.width - 1)) / 1279), Math.round((500 * (shot.height - 1)) / 1023)];
    for (let i = 0; i < 30; ++i) {
      await observer.showWindow(...colours[i % 3]);
      const image = imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      assert.equal(dominant(pixel(image, x, y)), i % 3, `change ${i}`);
    }
  });
});
