// kestrim mcp through a real MCP client, against a private Xvfb watched by
// the test's own X client, xclip and the decoded screenshots.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { McpError } from '@modelcontextprotocol/sdk/types.js';
import { connect, desktopFor, imageOf, pixel, rawServer, startXvfb, textOf } from './harness.mjs';

const WIDTH = 1920;
const HEIGHT = 1080;

// The display pixel the server should act on for a screenshot pixel.
function onDisplay(x, y, shot) {
  return [Math.round((x * (WIDTH - 1)) / (shot.width - 1)), Math.round((y * (HEIGHT - 1)) / (shot.height - 1))];
}

async function expectInvalidParams(promise, mentions) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof McpError, `expected an MCP error, got ${error}`);
    assert.equal(error.code, -32602);
    assert.match(error.message, mentions);
    return true;
  });
}

// Arguments of a known tool that do not fit: a result the model can read and correct.
async function expectRefusedArguments(promise, mentions) {
  const result = await promise;
  assert.equal(result.isError, true, JSON.stringify(result));
  assert.match(textOf(result), mentions);
}

describe('kestrim mcp on a 1920x1080 display', () => {
  const desk = desktopFor(WIDTH, HEIGHT, { mcpArgs: [] });
  let shot;

  test('initialize names the server and offers tools', () => {
    assert.equal(desk.client.getServerVersion().name, 'kestrim');
    assert.ok(desk.client.getServerCapabilities().tools);
  });

  test('every tool has a strict schema', async () => {
    const { tools } = await desk.client.listTools();
    const required = Object.fromEntries(tools.map((t) => [t.name, t.inputSchema.required ?? []]));
    assert.deepEqual(required, {
      screenshot: [], zoom: ['x', 'y', 'width', 'height'], click: ['x', 'y'], move: ['x', 'y'],
      drag: ['x', 'y', 'to_x', 'to_y'], mouse_down: [], mouse_up: [], scroll: ['x', 'y', 'direction'],
      type: ['text'], key: ['keys'], key_down: ['keys'], key_up: ['keys'], release_all: [], cursor_position: [],
      clipboard_get: [], clipboard_set: ['text'], wait: [],
    });
    for (const t of tools) {
      assert.equal(t.inputSchema.type, 'object', t.name);
      assert.equal(t.inputSchema.additionalProperties, false, t.name);
      for (const [name, property] of Object.entries(t.inputSchema.properties)) {
        assert.ok(property.type, `${t.name}.${name} has a type`);
      }
    }
    const click = tools.find((t) => t.name === 'click').inputSchema.properties;
    assert.deepEqual(click.button.enum, ['left', 'right', 'middle']);
    assert.equal(click.count.minimum, 1);
    assert.equal(click.count.maximum, 3);
  });

  test('screenshot is a JPEG scaled into the limits, its text stating both sizes', async () => {
    const result = await desk.client.callTool({ name: 'screenshot', arguments: {} });
    shot = imageOf(result);
    assert.ok(Math.max(shot.width, shot.height) <= 1568);
    assert.ok(shot.width * shot.height <= 1.15e6);
    assert.ok(shot.width > 1300, `${shot.width} wide: not scaled down more than needed`);
    assert.match(textOf(result), new RegExp(`${shot.width}x${shot.height}.*${WIDTH}x${HEIGHT}`));
  });

  test('a click lands on the display pixel under the screenshot pixel', async () => {
    const cases = [
      { args: { x: 700, y: 400 }, button: 1, presses: 1 },
      { args: { x: 0, y: 0, button: 'right' }, button: 3, presses: 1 },
      { args: { x: shot.width - 1, y: shot.height - 1, button: 'middle', count: 2 }, button: 2, presses: 2 },
      { args: { x: 31, y: 517, count: 3 }, button: 1, presses: 3 },
    ];
    for (const c of cases) {
      await desk.observer.clear();
      await desk.client.callTool({ name: 'click', arguments: c.args });
      const [x, y] = onDisplay(c.args.x, c.args.y, shot);
      const events = await desk.observer.waitFor(
        (es) => es.filter((e) => e.type === 'release').length >= c.presses,
        `${c.presses} releases for ${JSON.stringify(c.args)}`,
      );
      const presses = events.filter((e) => e.type === 'press');
      assert.equal(presses.length, c.presses, JSON.stringify(c.args));
      for (const p of presses) assert.deepEqual([p.button, p.x, p.y], [c.button, x, y], JSON.stringify(c.args));
    }
  });

  test('move and cursor_position agree in screenshot pixels', async () => {
    for (const [x, y] of [[123, 456], [0, 0], [shot.width - 1, shot.height - 1]]) {
      await desk.client.callTool({ name: 'move', arguments: { x, y } });
      const result = await desk.client.callTool({ name: 'cursor_position', arguments: {} });
      assert.equal(textOf(result), `${x},${y}`);
    }
  });

  test('typing non-ASCII text arrives in an X client', async () => {
    await desk.observer.clear();
    const text = 'héllo wörld – ✓ 日本語 ß€';
    await desk.client.callTool({ name: 'type', arguments: { text } });
    const typed = (es) => es.filter((e) => e.type === 'keypress').map((e) => e.text).join('');
    const events = await desk.observer.waitFor((es) => typed(es).length >= text.length, 'the typed text');
    assert.equal(typed(events), text);
  });

  test('key presses chords, aliases and several in turn', async () => {
    await desk.observer.clear();
    await desk.client.callTool({ name: 'key', arguments: { keys: 'ctrl+shift+t enter Page_Up' } });
    const events = await desk.observer.waitFor(
      (es) => es.filter((e) => e.type === 'keypress').length >= 5,
      'ctrl, shift, t, Return, Prior',
    );
    const presses = events.filter((e) => e.type === 'keypress');
    const t = presses.find((e) => e.keysym === 0x74 || e.keysym === 0x54);
    assert.ok(t, 'pressed t');
    assert.equal(t.state & 0x5, 0x5, 'with ctrl and shift held');
    assert.ok(presses.some((e) => e.keysym === 0xff0d), 'pressed Return');
    assert.ok(presses.some((e) => e.keysym === 0xff55), 'pressed Page_Up');
  });

  test('key presses the keys beyond the main block by their names and other tools\' names', async () => {
    await desk.observer.clear();
    await desk.client.callTool({ name: 'key', arguments: { keys: 'Insert KP_Enter kp5 F20 Menu XF86AudioRaiseVolume mute' } });
    const wanted = [0xff63, 0xff8d, 0xffb5, 0xffd1, 0xff67, 0x1008ff13, 0x1008ff12];
    const events = await desk.observer.waitFor((es) => es.filter((e) => e.type === 'keyrelease').length >= wanted.length, 'seven keys');
    assert.deepEqual(events.filter((e) => e.type === 'keypress').map((e) => e.keysym), wanted);
  });

  test('scroll turns the wheel at the point, amount clicks', async () => {
    for (const [direction, button] of [['up', 4], ['down', 5], ['left', 6], ['right', 7]]) {
      await desk.observer.clear();
      await desk.client.callTool({ name: 'scroll', arguments: { x: 300, y: 200, direction, amount: 2 } });
      const events = await desk.observer.waitFor((es) => es.filter((e) => e.type === 'release').length >= 2, direction);
      const presses = events.filter((e) => e.type === 'press');
      const [x, y] = onDisplay(300, 200, shot);
      assert.deepEqual(presses.map((p) => [p.button, p.x, p.y]), [[button, x, y], [button, x, y]], direction);
    }
    await desk.observer.clear();
    await desk.client.callTool({ name: 'scroll', arguments: { x: 10, y: 10, direction: 'down' } });
    await desk.observer.waitFor((es) => es.filter((e) => e.type === 'release').length >= 3, 'three clicks by default');
  });

  test('drag presses at one point, moves with the button held and releases at the other', async () => {
    await desk.observer.clear();
    await desk.client.callTool({ name: 'drag', arguments: { x: 100, y: 100, to_x: 600, to_y: 300 } });
    const events = await desk.observer.waitFor((es) => es.some((e) => e.type === 'release'), 'the release');
    const press = events.find((e) => e.type === 'press');
    const release = events.find((e) => e.type === 'release');
    assert.deepEqual([press.button, press.x, press.y], [1, ...onDisplay(100, 100, shot)]);
    assert.deepEqual([release.button, release.x, release.y], [1, ...onDisplay(600, 300, shot)]);
    assert.ok(events.some((e) => e.type === 'motion' && e.state & 0x100), 'moved with the button held');
  });

  test('clipboard both ways with xclip', async () => {
    const text = 'ünïcode | text\nsecond line ✓';
    await desk.client.callTool({ name: 'clipboard_set', arguments: { text } });
    const env = { ...process.env, DISPLAY: desk.display };
    assert.equal(execFileSync('xclip', ['-o', '-selection', 'clipboard'], { env, timeout: 10000 }).toString(), text);

    const fromXclip = 'from xclip: ĳ ✓';
    const owner = spawn('xclip', ['-i', '-selection', 'clipboard', '-quiet'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
    owner.stdin.end(fromXclip);
    try {
      const deadline = Date.now() + 10000;
      let got;
      do {
        got = textOf(await desk.client.callTool({ name: 'clipboard_get', arguments: {} }));
      } while (got !== fromXclip && Date.now() < deadline);
      assert.equal(got, fromXclip);
    } finally {
      owner.kill();
    }
  });

  test('zoom shows a region of the screenshot at the display\'s full resolution', async () => {
    await desk.observer.showWindow(255, 0, 0); // red at display 400..1199 x 200..799
    const x = Math.round((300 * (shot.width - 1)) / (WIDTH - 1));
    const right = Math.round((500 * (shot.width - 1)) / (WIDTH - 1));
    const y = Math.round((500 * (shot.height - 1)) / (HEIGHT - 1));
    const result = await desk.client.callTool({ name: 'zoom', arguments: { x, y, width: right - x, height: 20 } });
    const zoomed = imageOf(result);
    const expectedWidth = ((right - x) * WIDTH) / shot.width;
    assert.ok(Math.abs(zoomed.width - expectedWidth) <= 2, `${zoomed.width} wide, expected about ${expectedWidth}`);
    const middle = Math.floor(zoomed.height / 2);
    const [r1] = pixel(zoomed, 5, middle);
    const [r2, g2, b2] = pixel(zoomed, zoomed.width - 5, middle);
    assert.ok(r1 < 100, 'outside the red window on the left');
    assert.ok(r2 > 200 && g2 < 60 && b2 < 60, 'inside it on the right');
    // The screenshot's space stays: a click still lands where it did.
    await desk.observer.clear();
    await desk.client.callTool({ name: 'click', arguments: { x: 10, y: 10 } });
    const events = await desk.observer.waitFor((es) => es.some((e) => e.type === 'release'), 'the click after zoom');
    const press = events.find((e) => e.type === 'press');
    assert.deepEqual([press.x, press.y], onDisplay(10, 10, shot));
  });

  test('screenshot and zoom show the screen as it is after the request, however recently it changed', async () => {
    const colours = [[255, 0, 0], [0, 255, 0], [0, 0, 255]];
    const [x, y] = [Math.round((800 * (shot.width - 1)) / (WIDTH - 1)), Math.round((500 * (shot.height - 1)) / (HEIGHT - 1))];
    const dominant = (rgb) => rgb.indexOf(Math.max(...rgb));
    for (let i = 0; i < 12; ++i) {
      // Two changes in a row: the first one's frame may still be on its way.
      await desk.observer.showWindow(...colours[(i + 2) % 3]);
      await desk.observer.showWindow(...colours[i % 3]);
      const what = `change ${i}`;
      if (i % 4 === 3) {
        const zoomed = imageOf(await desk.client.callTool({ name: 'zoom', arguments: { x: x - 5, y: y - 5, width: 10, height: 10 } }));
        assert.equal(dominant(pixel(zoomed, zoomed.width >> 1, zoomed.height >> 1)), i % 3, `${what}, zoom`);
      } else {
        const image = imageOf(await desk.client.callTool({ name: 'screenshot', arguments: {} }));
        assert.equal(dominant(pixel(image, x, y)), i % 3, what);
      }
    }
  });

  test('wait says whether the screen changed and returns once it is still', async () => {
    const still = await desk.client.callTool({ name: 'wait', arguments: { seconds: 5 } });
    assert.match(textOf(still), /did not change/);

    // The window flickers for two seconds, so that it changes after the
    // wait's first frame however late that comes on a busy machine.
    const started = Date.now();
    const changing = desk.client.callTool({ name: 'wait', arguments: { seconds: 10 } });
    for (let i = 0; i < 20; ++i) {
      await new Promise((r) => setTimeout(r, 100));
      await desk.observer.showWindow(0, i % 2 ? 255 : 0, i % 2 ? 0 : 255);
    }
    const changed = await changing;
    assert.match(textOf(changed), /changed and has now been still/);
    assert.ok(Date.now() - started < 9000, 'returned once still, not at the time limit');

    const short = await desk.client.callTool({ name: 'wait', arguments: {} });
    assert.match(textOf(short), /did not change/);
  });

  test('bad arguments are results marked isError naming what is wrong, an unknown tool is -32602, and the server keeps serving', async () => {
    await expectInvalidParams(desk.client.callTool({ name: 'no_such_tool', arguments: {} }), /unknown tool/);
    const cases = [
      [{ name: 'click', arguments: { y: 1 } }, /needs x/],
      [{ name: 'click', arguments: { x: 'ten', y: 1 } }, /x must be an integer/],
      [{ name: 'click', arguments: { x: 1.5, y: 1 } }, /x must be an integer/],
      [{ name: 'click', arguments: { x: 1, y: 1, count: 4 } }, /count must be at most 3/],
      [{ name: 'click', arguments: { x: 1, y: 1, button: 'side' } }, /button must be one of left, right, middle/],
      [{ name: 'click', arguments: { x: 1, y: 1, colour: 'red' } }, /unknown argument "colour"/],
      [{ name: 'click', arguments: { x: 5000, y: 1 } }, /x = 5000 is outside the screenshot/],
      [{ name: 'click', arguments: { x: 1, y: 1, modifiers: ['shift', 'shift'] } }, /names "shift" twice/],
      [{ name: 'click', arguments: { x: 1, y: 1, modifiers: ['hyper'] } }, /modifiers\[0\] must be one of shift, ctrl, alt, super/],
      [{ name: 'mouse_down', arguments: { x: 1 } }, /give both x and y, or neither/],
      [{ name: 'key_down', arguments: { keys: 'shift ctrl' } }, /one chord/],
      [{ name: 'move', arguments: { x: -1, y: 1 } }, /x must be at least 0/],
      [{ name: 'zoom', arguments: { x: 10, y: 10, width: 5000, height: 5 } }, /reaches past/],
      [{ name: 'scroll', arguments: { x: 1, y: 1, direction: 'sideways' } }, /direction must be one of/],
      [{ name: 'key', arguments: { keys: 'ctrl+hyper' } }, /unknown key name "hyper"/],
      [{ name: 'type', arguments: { text: '' } }, /text must not be empty/],
      [{ name: 'wait', arguments: { seconds: 31 } }, /seconds must be at most 30/],
      [{ name: 'wait', arguments: { until: 'ever' } }, /until must be one of still, change/],
    ];
    for (const [call, mentions] of cases) await expectRefusedArguments(desk.client.callTool(call), mentions);
    await desk.client.ping();
    assert.equal(textOf(await desk.client.callTool({ name: 'cursor_position', arguments: {} })).split(',').length, 2);
  });
});

describe('kestrim mcp spoken to line by line', () => {
  let xvfb, server;
  before(async () => {
    xvfb = await startXvfb(1024, 768);
    server = rawServer(xvfb.display);
  });
  after(() => {
    server?.stop();
    xvfb?.stop();
  });

  test('initialize answers the client\'s revision when supported, else the newest', async () => {
    const ask = async (id, protocolVersion) =>
      (await server.send(JSON.stringify({ jsonrpc: '2.0', id, method: 'initialize',
        params: { protocolVersion, capabilities: {}, clientInfo: { name: 't', version: '1' } } }))).result;
    const old = await ask(1, '2024-11-05');
    assert.equal(old.protocolVersion, '2024-11-05');
    assert.equal(old.serverInfo.name, 'kestrim');
    assert.ok(old.capabilities.tools);
    assert.equal((await ask(2, '2099-01-01')).protocolVersion, '2025-11-25');
  });

  test('every malformed message gets its error and the server keeps serving', async () => {
    const cases = [
      ['this is not json', -32700, null],
      ['{"jsonrpc":"2.0","id":1,', -32700, null],
      ['[{"jsonrpc":"2.0","id":1,"method":"ping"}]', -32600, null],
      ['"ping"', -32600, null],
      ['{"jsonrpc":"1.0","id":3,"method":"ping"}', -32600, 3],
      ['{"id":4,"method":"ping"}', -32600, 4],
      ['{"jsonrpc":"2.0","id":5}', -32600, 5],
      ['{"jsonrpc":"2.0","id":6,"method":7}', -32600, 6],
      ['{"jsonrpc":"2.0","id":{"a":1},"method":"ping"}', -32600, null],
      ['{"jsonrpc":"2.0","id":"s","method":"ping","params":3}', -32600, 's'],
      ['{"jsonrpc":"2.0","id":8,"method":"no/such/method"}', -32601, 8],
      ['{"jsonrpc":"2.0","id":9,"method":"tools/call","params":{}}', -32602, 9],

      ['{"jsonrpc":"2.0","id":11,"method":"initialize","params":{}}', -32602, 11],
      ['{"jsonrpc":"2.0","id":12,"method":"ping","params":[]}', -32602, 12],
      ['x'.repeat(17 << 20), -32600, null],
    ];
    for (const [line, code, id] of cases) {
      const answer = await server.send(line);
      assert.equal(answer.error?.code, code, line.slice(0, 100));
      assert.equal(answer.id, id, line.slice(0, 100));
    }
    // Notifications, responses and blank lines get no answer: the next answer is the ping's.
    server.write('{"jsonrpc":"2.0","method":"notifications/initialized"}');
    server.write('{"jsonrpc":"2.0","method":"no/such/notification","params":{"x":1}}');
    server.write('{"jsonrpc":"2.0","id":99,"result":{}}');
    server.write('   ');
    const pong = await server.send('{"jsonrpc":"2.0","id":"last","method":"ping"}');
    assert.deepEqual(pong, { jsonrpc: '2.0', id: 'last', result: {} });
  });
});

describe('kestrim mcp options and failures', () => {
  const desk = desktopFor(1920, 1080);

  test('--max-edge below what the agent scales to: the image is scaled further and clicks follow it', async () => {
    const client = await connect(desk.display, ['--max-edge', '400']);
    try {
      const shot = imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      assert.deepEqual([shot.width, shot.height], [400, 225]);
      await desk.observer.clear();
      await client.callTool({ name: 'click', arguments: { x: 399, y: 112 } });
      const events = await desk.observer.waitFor((es) => es.some((e) => e.type === 'release'), 'the click');
      const press = events.find((e) => e.type === 'press');
      assert.deepEqual([press.x, press.y], [1919, Math.round((112 * 1079) / 224)]);
    } finally {
      await client.close();
    }
  });

  test('--screenshot-after-actions adds a screenshot once the screen settles', async () => {
    const client = await connect(desk.display, ['--screenshot-after-actions', '--max-pixels', '500000']);
    try {
      const result = await client.callTool({ name: 'click', arguments: { x: 5, y: 5 } });
      const shot = imageOf(result);
      assert.ok(shot.width * shot.height <= 500000);
      assert.match(textOf(result), /clicked left 1x at 5,5/);
    } finally {
      await client.close();
    }
  });

  test('an agent that dies is started again, and the server keeps serving', async () => {
    const client = await connect(desk.display);
    try {
      imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      const agents = execFileSync('pgrep', ['-P', String(client.transport.pid)]).toString().trim().split('\n');
      assert.equal(agents.length, 1);
      process.kill(Number(agents[0]), 'SIGKILL');
      const first = await client.callTool({ name: 'screenshot', arguments: {} });
      if (first.isError) assert.match(textOf(first), /agent/);
      imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
    } finally {
      await client.close();
    }
  });

  test('without a display a tool fails with a message to act on, and the server keeps serving', async () => {
    const client = await connect(':9999');
    try {
      const { tools } = await client.listTools();
      assert.equal(tools.length, 17);
      const result = await client.callTool({ name: 'screenshot', arguments: {} });
      assert.equal(result.isError, true);
      assert.match(textOf(result), /no display/);
      await client.ping();
    } finally {
      await client.close();
    }
  });
});
