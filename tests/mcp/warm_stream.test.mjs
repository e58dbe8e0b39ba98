// wait and screenshots on kestrim mcp's warm stream: a change is seen at
// once, stillness is confirmed by the agent, and a screenshot never shows
// the screen from before the call.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { childPids, desktopFor, imageOf, pixel, sleep, textOf } from './harness.mjs';

// The observer's window covers display 400..1199 x 200..799.
const dominant = (rgb) => rgb.indexOf(Math.max(...rgb));

describe('kestrim mcp watches the screen', () => {
  const desk = desktopFor(1280, 1024, { mcpArgs: [] });

  test('wait until change returns once the screen changed and then was still for 0.3 s', async () => {
    const started = Date.now();
    const waiting = desk.client.callTool({ name: 'wait', arguments: { until: 'change', seconds: 5 } });
    await sleep(400);
    await desk.observer.showWindow(0, 200, 0);
    const result = await waiting;
    const took = Date.now() - started;
    assert.deepEqual(result.structuredContent, { changed: true, still: true });
    assert.ok(took >= 700 && took < 1500, `returned after ${took} ms`);
  });

  test('a stall of the agent on a changing screen is not stillness', async () => {
    let flickering = true;
    const flicker = (async () => {
      for (let i = 0; flickering; ++i) {
        await desk.observer.showWindow(i % 2 ? 255 : 0, 0, i % 2 ? 0 : 255);
        await sleep(50);
      }
    })();
    const [agent] = childPids(desk.client.transport.pid);
    try {
      const waiting = desk.client.callTool({ name: 'wait', arguments: { seconds: 2 } });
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
    const shot = imageOf(await desk.client.callTool({ name: 'screenshot', arguments: {} }));
    const [x, y] = [Math.round((800 * (shot.width - 1)) / 1279), Math.round((500 * (shot.height - 1)) / 1023)];
    for (let i = 0; i < 30; ++i) {
      await desk.observer.showWindow(...colours[i % 3]);
      const image = imageOf(await desk.client.callTool({ name: 'screenshot', arguments: {} }));
      assert.equal(dominant(pixel(image, x, y)), i % 3, `change ${i}`);
    }
  });
});
