// kestrim mcp --http: MCP's Streamable HTTP transport through the SDK's own
// client, every refusal included, against a private Xvfb.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { imageOf, sleep, startObserver, startXvfb, textOf, tool } from './harness.mjs';

// kestrim mcp --http on a free port; resolves once it says where and with which token.
function startHttpServer(display, args = []) {
  // A port alone: on 127.0.0.1.
  const child = spawn(tool, ['mcp', '--http', '0', ...args], {
    env: { ...process.env, DISPLAY: display },
    stdio: ['ignore', 'inherit', 'pipe'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    let said = '';
    child.stderr.on('data', (chunk) => {
      said += chunk;
      const found = said.match(/MCP on (http:\/\/127\.0\.0\.1:(\d+)\/mcp) with the token ([0-9a-f]{32})/);
      const view = said.match(/the view on (\S+)/);
      if (found && (!args.includes('--view') || view)) {
        resolve({ url: found[1], port: Number(found[2]), token: found[3], view: view?.[1], child, exited,
          stop: () => child.kill('SIGTERM') });
      }
    });
    exited.then(({ code }) => reject(new Error(`kestrim mcp --http ended with ${code}: ${said}`)));
  });
}

async function connectHttp(url, headers = {}) {
  const client = new Client({ name: 'kestrim-tests', version: '1.0.0' });
  const transport = new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers } });
  await client.connect(transport);
  return { client, transport };
}

const refusedWith = (status) => (error) => {
  assert.equal(error.code, status, String(error));
  return true;
};

describe('kestrim mcp --http', () => {
  let xvfb, observer, server;
  before(async () => {
    xvfb = await startXvfb(1024, 768);
    observer = await startObserver(xvfb.display);
    server = await startHttpServer(xvfb.display);
  });
  after(async () => {
    server?.stop();
    observer?.stop();
    xvfb?.stop();
  });

  test('serves the tools to the SDK\'s client that shows the token', async () => {
    const { client } = await connectHttp(server.url, { Authorization: `Bearer ${server.token}` });
    try {
      assert.equal(client.getServerVersion().name, 'kestrim');
      assert.equal((await client.listTools()).tools.length, 17);
      const shot = imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
      assert.deepEqual([shot.width, shot.height], [1024, 768]);
      await observer.clear();
      await client.callTool({ name: 'click', arguments: { x: 40, y: 50 } });
      const events = await observer.waitFor((es) => es.some((e) => e.type === 'release'), 'the click');
      const press = events.find((e) => e.type === 'press');
      assert.deepEqual([press.x, press.y], [40, 50]);
      // A ping on another connection while a call runs, and a cancelled call that holds nothing up.
      const waiting = client.callTool({ name: 'wait', arguments: { until: 'change', seconds: 3 } });
      await sleep(200);
      const asked = Date.now();
      await client.ping();
      assert.ok(Date.now() - asked < 500, `ping took ${Date.now() - asked} ms`);
      assert.match(textOf(await waiting), /did not change/);
      const controller = new AbortController();
      const cancelled = client.callTool({ name: 'wait', arguments: { until: 'change', seconds: 10 } }, undefined,
        { signal: controller.signal });
      await sleep(200);
      controller.abort();
      await assert.rejects(cancelled);
      const next = Date.now();
      assert.match(textOf(await client.callTool({ name: 'cursor_position', arguments: {} })), /^\d+,\d+$/);
      assert.ok(Date.now() - next < 1000);
    } finally {
      await client.close();
    }
  });

  test('refuses a client without the token, with another token, from a foreign origin or by a foreign host name', async () => {
    const cases = [
      [server.url, {}, 401],
      [server.url, { Authorization: `Bearer ${'0'.repeat(32)}` }, 401],
      [server.url, { Authorization: server.token }, 401],
      [server.url, { Authorization: `Bearer ${server.token}`, Origin: 'http://evil.example' }, 403],
      [server.url, { Authorization: `Bearer ${server.token}`, Origin: `http://localhost:${server.port}` }, 403],
      // The Host header says localhost: a name rebound to this machine.
      [`http://localhost:${server.port}/mcp`, { Authorization: `Bearer ${server.token}` }, 403],
    ];
    for (const [url, headers, status] of cases) {
      await assert.rejects(connectHttp(url, headers), refusedWith(status), JSON.stringify({ url, headers }));
    }
  });

  test('each client has a session of its own; one that ended is gone', async () => {
    const headers = { Authorization: `Bearer ${server.token}` };
    const first = await connectHttp(server.url, headers);
    const second = await connectHttp(server.url, headers);
    try {
      assert.ok(first.transport.sessionId);
      assert.notEqual(first.transport.sessionId, second.transport.sessionId);
      const ended = first.transport.sessionId;
      await first.transport.terminateSession();
      const stale = await fetch(server.url, {
        method: 'POST',
        headers: { ...headers, 'Content-Type': 'application/json', 'Mcp-Session-Id': ended },
        body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' }),
      });
      assert.equal(stale.status, 404);
      const noSession = await fetch(server.url, {
        method: 'POST',
        headers: { ...headers, 'Content-Type': 'application/json' },
        body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' }),
      });
      assert.equal(noSession.status, 400);
      await second.client.ping();
    } finally {
      await first.client.close();
      await second.client.close();
    }
  });

  test('a body is read in full only from a client that shows the token', async () => {
    const big = 'x'.repeat(64 << 10);
    const stranger = await fetch(server.url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: big })
      .then((r) => r.status, () => 'closed');
    assert.notEqual(stranger, 200);
    const { client } = await connectHttp(server.url, { Authorization: `Bearer ${server.token}` });
    try {
      const text = 'ü'.repeat(300000);
      await client.callTool({ name: 'clipboard_set', arguments: { text } });
      assert.equal(textOf(await client.callTool({ name: 'clipboard_get', arguments: {} })), text);
    } finally {
      await client.close();
    }
  });

  test('ends at SIGTERM with status 0', async () => {
    const other = await startHttpServer(xvfb.display);
    other.stop();
    assert.deepEqual(await other.exited, { code: 0, signal: null });
  });
});

describe('kestrim mcp --http on a network', () => {
  test('an address that is not loopback needs TLS', async () => {
    const child = spawn(tool, ['mcp', '--http', '0.0.0.0:0'], { stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '';
    child.stderr.on('data', (chunk) => { said += chunk; });
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.equal(code, 2);
    assert.match(said, /needs --tls-cert and --tls-key/);
  });
});
