// Input the model holds through kestrim mcp: clicks with modifiers, buttons
// and keys held across calls, and everything released by release_all, a
// cancelled call and the server's end; watched by the test's own X client.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { connect, desktopFor, sleep } from './harness.mjs';

const SHIFT = 0x1;
const CONTROL = 0x4;
const BUTTON1 = 0x100;
const isControl = (e) => e.keysym === 0xffe3 || e.keysym === 0xffe4;
const isShift = (e) => e.keysym === 0xffe1 || e.keysym === 0xffe2;

describe('kestrim mcp holds input for the model', () => {
  // A 1024x768 display: screenshot pixels are display pixels.
  const desk = desktopFor(1024, 768, { mcpArgs: [] });

  test('click with modifiers holds them for the click only', async () => {
    for (const [modifiers, mask] of [[['shift'], SHIFT], [['ctrl'], CONTROL], [['shift', 'ctrl'], SHIFT | CONTROL]]) {
      await desk.observer.clear();
      await desk.client.callTool({ name: 'click', arguments: { x: 100, y: 120, modifiers } });
      await desk.client.callTool({ name: 'click', arguments: { x: 100, y: 120 } });
      const events = await desk.observer.waitFor((es) => es.filter((e) => e.type === 'release').length >= 2, 'two clicks');
      const [held, plain] = events.filter((e) => e.type === 'press');
      assert.equal(held.state & (SHIFT | CONTROL), mask, modifiers.join('+'));
      assert.equal(plain.state & (SHIFT | CONTROL), 0, `${modifiers.join('+')} released after the click`);
    }
  });

  test('mouse_down and mouse_up hold a button across calls, and moves between them drag', async () => {
    await desk.observer.clear();
    await desk.client.callTool({ name: 'mouse_down', arguments: { x: 50, y: 60 } });
    await desk.client.callTool({ name: 'move', arguments: { x: 300, y: 310 } });
    await desk.client.callTool({ name: 'mouse_up', arguments: { x: 320, y: 330, button: 'left' } });
    const events = await desk.observer.waitFor((es) => es.some((e) => e.type === 'release'), 'the release');
    const press = events.find((e) => e.type === 'press');
    const release = events.find((e) => e.type === 'release');
    assert.deepEqual([press.button, press.x, press.y], [1, 50, 60]);
    assert.deepEqual([release.button, release.x, release.y], [1, 320, 330]);
    assert.ok(events.some((e) => e.type === 'motion' && e.state & BUTTON1 && e.x === 300), 'dragged through the move');
  });

  test('key_down holds a chord for later keys and clicks until key_up', async () => {
    await desk.observer.clear();
    await desk.client.callTool({ name: 'key_down', arguments: { keys: 'shift' } });
    await desk.client.callTool({ name: 'key', arguments: { keys: 'a' } });
    await desk.client.callTool({ name: 'click', arguments: { x: 10, y: 10 } });
    await desk.client.callTool({ name: 'key_up', arguments: { keys: 'shift' } });
    await desk.client.callTool({ name: 'key', arguments: { keys: 'a' } });
    const events = await desk.observer.waitFor((es) => es.filter((e) => e.type === 'keypress' && e.text).length >= 2, 'A, then a');
    assert.equal(events.filter((e) => e.type === 'keypress' && e.text).map((e) => e.text).join(''), 'Aa');
    assert.equal(events.find((e) => e.type === 'press').state & SHIFT, SHIFT, 'the click came with shift');
    assert.equal(events.filter((e) => e.type === 'keypress' && isShift(e)).length, 1, 'shift pressed once');
  });

  test('release_all and a cancelled call release what the calls hold', async () => {
    for (const end of ['release_all', 'cancel']) {
      await desk.client.callTool({ name: 'key_down', arguments: { keys: 'ctrl' } });
      await desk.client.callTool({ name: 'mouse_down', arguments: { x: 200, y: 200 } });
      await desk.observer.clear();
      if (end === 'release_all') {
        await desk.client.callTool({ name: 'release_all', arguments: {} });
      } else {
        const controller = new AbortController();
        const waiting = desk.client.callTool({ name: 'wait', arguments: { until: 'change', seconds: 10 } }, undefined,
          { signal: controller.signal });
        await sleep(300);
        controller.abort();
        await assert.rejects(waiting);
      }
      const events = await desk.observer.waitFor(
        (es) => es.some((e) => e.type === 'release') && es.some((e) => e.type === 'keyrelease' && isControl(e)),
        `button and ctrl released by ${end}`);
      assert.equal(events.filter((e) => e.type === 'release').length, 1, end);
    }
  });

  test('the server\'s end releases what the calls hold', async () => {
    const other = await connect(desk.display);
    await other.callTool({ name: 'key_down', arguments: { keys: 'shift' } });
    await other.callTool({ name: 'mouse_down', arguments: { x: 400, y: 400, button: 'right' } });
    await desk.observer.clear();
    await other.close();
    await desk.observer.waitFor(
      (es) => es.some((e) => e.type === 'release' && e.button === 3) && es.some((e) => e.type === 'keyrelease' && isShift(e)),
      'the right button and shift released at the end');
  });
});
