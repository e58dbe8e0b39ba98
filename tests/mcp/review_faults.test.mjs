// Faults found in review of kestrim mcp, each against a private Xvfb (or a
// display that hangs, or one that goes away), through the real MCP client
// where a client would meet them and line by line where only raw JSON shows.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  childPids, connect, imageOf, initializeLine, openDescriptors, rawServer, request, sleep, spareDisplayNumber,
  desktopFor, startObserver, startSilentXServer, startXvfbOn, textOf,
} from './harness.mjs';

const WIDTH = 1920;
const HEIGHT = 1080;

const typedText = (events) => events.filter((e) => e.type === 'keypress').map((e) => e.text).join('');

describe('kestrim mcp keeps serving', () => {
  const desk = desktopFor(WIDTH, HEIGHT);

  test('a message nested 60,000 arrays deep is refused as it is read, and the server goes on', async () => {
    const server = rawServer(desk.display);
    try {
      await server.send(initializeLine(0, '2025-11-25'));
      const deep = '['.repeat(60000) + ']'.repeat(60000);
      const answer = await server.send(
        `{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"click","arguments":${deep}}}`);
      assert.equal(answer.error.code, -32600);
      assert.match(answer.error.message, /nested deeper than 64/);
      // Sixty levels are fine.
      const nested = '{"a":'.repeat(60) + '1' + '}'.repeat(60);
      assert.deepEqual(await server.send(request(2, 'ping', { _meta: JSON.parse(nested) })),
        { jsonrpc: '2.0', id: 2, result: {} });
    } finally {
      server.stop();
    }
    assert.deepEqual(await server.exited, { code: 0, signal: null });
  });

  test('ping and tools/list answer at once while a tool call runs, and a second call waits its turn', async () => {
    const client = await connect(desk.display);
    try {
      imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      const started = Date.now();
      // A still screen: this wait runs its whole 3 s.
      const waiting = client.callTool({ name: 'wait', arguments: { until: 'change', seconds: 3 } });
      await sleep(200);
      let asked = Date.now();
      await client.ping();
      assert.ok(Date.now() - asked < 500, `ping took ${Date.now() - asked} ms`);
      asked = Date.now();
      await client.listTools();
      assert.ok(Date.now() - asked < 500, `tools/list took ${Date.now() - asked} ms`);
      const second = await client.callTool({ name: 'cursor_position', arguments: {} });
      assert.ok(Date.now() - started >= 2900, 'the second call was answered after the first');
      assert.match(textOf(second), /^\d+,\d+$/);
      assert.match(textOf(await waiting), /did not change/);
    } finally {
      await client.close();
    }
  });

  test('an agent that stops gives the running call an error within a bound, and the next call a new agent', async () => {
    const client = await connect(desk.display);
    try {
      imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      const [agent] = childPids(client.transport.pid);
      process.kill(agent, 'SIGSTOP');
      try {
        const started = Date.now();
        const typing = client.callTool({ name: 'type', arguments: { text: 'x'.repeat(1 << 20) } });
        await sleep(300);
        const asked = Date.now();
        await client.ping();
        assert.ok(Date.now() - asked < 500, 'ping answered while the call waits on the stuck agent');
        const result = await typing;
        assert.equal(result.isError, true);
        assert.match(textOf(result), /stuck/);
        assert.ok(Date.now() - started < 15000, `answered after ${Date.now() - started} ms`);
      } finally {
        process.kill(agent, 'SIGCONT');
      }
      imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      assert.notDeepEqual(childPids(client.transport.pid), [agent]);
    } finally {
      await client.close();
    }
  });
});

describe('kestrim mcp and a cancelled call', () => {
  const desk = desktopFor(WIDTH, HEIGHT);

  test('a cancelled wait gets no answer and holds nothing up', async () => {
    const server = rawServer(desk.display);
    try {
      await server.send(initializeLine(0, '2025-11-25'));
      server.write(request(1, 'tools/call', { name: 'wait', arguments: { until: 'change', seconds: 2 } }));
      await sleep(200);
      server.write(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 1 } }));
      const asked = Date.now();
      const answer = await server.send(request(2, 'tools/call', { name: 'cursor_position', arguments: {} }));
      assert.equal(answer.id, 2, 'the next call is answered first');
      assert.ok(Date.now() - asked < 1000, `after ${Date.now() - asked} ms`);
      assert.equal(await server.quietFor(2500), null, 'nothing is sent for the cancelled call');
    } finally {
      server.stop();
    }
  });

  test('a cancelled long text stops typing, and the keys the calls held come up', async () => {
    const client = await connect(desk.display);
    try {
      await client.callTool({ name: 'key_down', arguments: { keys: 'ctrl' } });
      await desk.observer.clear();
      const controller = new AbortController();
      const typing = client.callTool({ name: 'type', arguments: { text: 'k'.repeat(2 << 20) } }, undefined,
        { signal: controller.signal, timeout: 120000 });
      await desk.observer.waitFor((es) => typedText(es).length >= 200, 'typing under way');
      controller.abort();
      await assert.rejects(typing);
      const ctrlUp = (es) => es.some((e) => e.type === 'keyrelease' && (e.keysym === 0xffe3 || e.keysym === 0xffe4));
      const events = await desk.observer.waitFor(ctrlUp, 'ctrl released');
      await sleep(500);
      const typed = typedText(await desk.observer.events()).length;
      await sleep(1000);
      assert.equal(typedText(await desk.observer.events()).length, typed, 'no more typing once stopped');
      assert.ok(typed < 100000, `${typed} characters typed of 2,097,152`);
      assert.ok(events.length > 0);
      // The server is free at once.
      assert.match(textOf(await client.callTool({ name: 'cursor_position', arguments: {} })), /^\d+,\d+$/);
    } finally {
      await client.close();
    }
  });
});

describe('kestrim mcp when the display goes away and comes back', () => {
  let xvfb, number, observer;
  before(async () => {
    number = spareDisplayNumber();
    xvfb = await startXvfbOn(number, 1024, 768);
  });
  after(async () => {
    observer?.stop();
    await xvfb?.stop();
  });

  test('every tool says the display is lost, and the next call after it returns works', async () => {
    const client = await connect(xvfb.display);
    try {
      imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      await xvfb.stop();
      for (const [name, args] of [['type', { text: 'lost' }], ['key', { keys: 'Return' }], ['clipboard_get', {}],
        ['screenshot', {}], ['click', { x: 5, y: 5 }]]) {
        const result = await client.callTool({ name, arguments: args });
        assert.equal(result.isError, true, `${name}: ${JSON.stringify(result).slice(0, 300)}`);
        assert.match(textOf(result), /display/, name);
      }
      xvfb = await startXvfbOn(number, 1024, 768);
      observer = await startObserver(xvfb.display);
      const shot = imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      assert.deepEqual([shot.width, shot.height], [1024, 768]);
      await client.callTool({ name: 'type', arguments: { text: 'back' } });
      await observer.waitFor((es) => typedText(es) === 'back', 'typing on the display that came back');
    } finally {
      await client.close();
    }
  });
});

describe('kestrim mcp on an X server that never answers', () => {
  let silent;
  before(async () => {
    silent = await startSilentXServer(spareDisplayNumber());
  });
  after(() => silent?.stop());

  test('initialize answers at once, a call fails within the start timeout, and failed starts leave nothing behind', async () => {
    const asked = Date.now();
    const client = await connect(silent.display);
    try {
      assert.ok(Date.now() - asked < 2000, `initialize took ${Date.now() - asked} ms`);
      const server = client.transport.pid;
      let descriptors;
      for (let i = 0; i < 3; ++i) {
        const result = await client.callTool({ name: 'screenshot', arguments: {} }, undefined, { timeout: 30000 });
        assert.equal(result.isError, true);
        assert.match(textOf(result), /announce/);
        await sleep(200);
        assert.deepEqual(childPids(server), [], 'no agent left after a failed start');
        descriptors ??= openDescriptors(server);
        assert.equal(openDescriptors(server), descriptors, 'no descriptor left after a failed start');
      }
    } finally {
      await client.close();
    }
  });
});

describe('kestrim mcp, smaller faults', () => {
  const desk = desktopFor(WIDTH, HEIGHT);

  test('the coordinate space is the display\'s: a click after the agent restarts lands where it did', async () => {
    const client = await connect(desk.display);
    try {
      const shot = imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      const land = async () => {
        await desk.observer.clear();
        await client.callTool({ name: 'click', arguments: { x: shot.width - 1, y: 100 } });
        const events = await desk.observer.waitFor((es) => es.some((e) => e.type === 'release'), 'the click');
        const press = events.find((e) => e.type === 'press');
        return [press.x, press.y];
      };
      const before = await land();
      assert.equal(before[0], WIDTH - 1);
      process.kill(childPids(client.transport.pid)[0], 'SIGKILL');
      for (let i = 0; i < 20 && childPids(client.transport.pid).length; ++i) await sleep(50);
      // The call that finds the agent gone may fail; the next has a new one, and no screenshot came between.
      const first = await client.callTool({ name: 'cursor_position', arguments: {} });
      if (first.isError) assert.match(textOf(first), /agent/);
      assert.deepEqual(await land(), before);
      const again = imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      assert.deepEqual([again.width, again.height], [shot.width, shot.height]);
    } finally {
      await client.close();
    }
  });

  test('typing: one Return per line break, and what cannot be typed is skipped and said', async () => {
    const client = await connect(desk.display);
    try {
      await desk.observer.clear();
      const result = await client.callTool({ name: 'type', arguments: { text: 'a\r\nb\nc\u0000d\u001b\u0007e' } });
      assert.equal(textOf(result), 'typed 7 characters; skipped 3 that cannot be typed (U+0000, U+001B, U+0007)');
      const events = await desk.observer.waitFor((es) => typedText(es).endsWith('e'), 'the text');
      assert.equal(events.filter((e) => e.type === 'keypress' && e.keysym === 0xff0d).length, 2, 'two Returns');
      assert.equal(typedText(events).replace(/[\r\n]/g, ''), 'abcde');
    } finally {
      await client.close();
    }
  });

  test('ids come back as they were written, and messages print integers as integers', async () => {
    const server = rawServer(desk.display);
    try {
      await server.send(initializeLine(0, '2025-11-25'));
      for (const id of ['18446744073709551616', '1e2', '-0.5', '1.0', '7']) {
        const line = await server.sendRaw(`{"jsonrpc":"2.0","id":${id},"method":"ping"}`);
        assert.equal(line, `{"jsonrpc":"2.0","id":${id},"result":{}}`);
      }
      // A string id is the same string, however it was escaped.
      assert.equal((await server.send('{"jsonrpc":"2.0","id":"a\\u00e9","method":"ping"}')).id, 'a\u00e9');
      const call = (args) => server.send(`{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"click","arguments":${args}}}`);
      for (const [args, says] of [['{"x":5000.0,"y":1}', /^x = 5000 is outside the screenshot \(0\.\.1423\)$/],
        ['{"x":-1.0,"y":1}', /x must be at least 0, not -1$/], ['{"x":2.5,"y":1}', /x must be an integer, not 2.5$/]]) {
        const answer = await call(args);
        assert.equal(answer.result.isError, true, args);
        assert.match(answer.result.content[0].text, says, args);
      }
    } finally {
      server.stop();
    }
  });
});
