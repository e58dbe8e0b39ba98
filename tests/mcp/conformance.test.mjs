// kestrim mcp against the protocol's revisions: what each asks of the
// answers, through the real client where it checks them and line by line
// for the revisions it no longer speaks.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { McpError } from '@modelcontextprotocol/sdk/types.js';
import { connect, imageOf, initializeLine, rawServer, request, startXvfb, textOf } from './harness.mjs';

const READ_ONLY = ['screenshot', 'zoom', 'cursor_position', 'clipboard_get', 'wait'];
const STRUCTURED = ['screenshot', 'cursor_position', 'wait'];

describe('kestrim mcp, revision 2025-11-25 through the SDK', () => {
  let xvfb, client;
  before(async () => {
    xvfb = await startXvfb(1280, 800);
    client = await connect(xvfb.display);
  });
  after(async () => {
    await client?.close();
    xvfb?.stop();
  });

  test('every tool has a title and annotations; those that change nothing say so', async () => {
    const { tools } = await client.listTools();
    for (const t of tools) {
      assert.ok(t.title, t.name);
      assert.equal(t.annotations.title, t.title, t.name);
      assert.equal(t.annotations.readOnlyHint, READ_ONLY.includes(t.name), t.name);
      if (!READ_ONLY.includes(t.name)) assert.equal(typeof t.annotations.destructiveHint, 'boolean', t.name);
      assert.equal(Boolean(t.outputSchema), STRUCTURED.includes(t.name), t.name);
    }
    const hint = (name) => tools.find((t) => t.name === name).annotations;
    assert.equal(hint('move').destructiveHint, false);
    assert.equal(hint('release_all').destructiveHint, false);
    assert.equal(hint('type').destructiveHint, true);
  });

  // The client checks structuredContent against the output schema itself.
  test('the structured tools answer with structuredContent that fits their output schema', async () => {
    const shot = await client.callTool({ name: 'screenshot', arguments: {} });
    const image = imageOf(shot);
    assert.deepEqual(shot.structuredContent,
      { width: image.width, height: image.height, display_width: 1280, display_height: 800 });
    await client.callTool({ name: 'move', arguments: { x: 17, y: 29 } });
    const position = await client.callTool({ name: 'cursor_position', arguments: {} });
    assert.deepEqual(position.structuredContent, { x: 17, y: 29 });
    const waited = await client.callTool({ name: 'wait', arguments: { seconds: 2 } });
    assert.deepEqual(waited.structuredContent, { changed: false, still: true });
  });

  test('tools/list refuses a cursor it never gave', async () => {
    await assert.rejects(client.listTools({ cursor: 'page-2' }), (error) => {
      assert.ok(error instanceof McpError);
      assert.equal(error.code, -32602);
      return true;
    });
  });
});

describe('kestrim mcp, each revision spoken to line by line', () => {
  let xvfb;
  before(async () => {
    xvfb = await startXvfb(1024, 768);
  });
  after(() => xvfb?.stop());

  const badClick = (id) => request(id, 'tools/call', { name: 'click', arguments: { x: 'left', y: 1 } });
  const listed = async (server, id) => (await server.send(request(id, 'tools/list'))).result.tools;

  for (const [revision, toolErrors, structured, batches] of [
    ['2025-11-25', true, true, false],
    ['2025-06-18', false, true, false],
    ['2025-03-26', false, false, true],
    ['2024-11-05', false, false, false],
  ]) {
    test(`${revision}: argument errors ${toolErrors ? 'as tool results' : 'as -32602'}, output schemas ${structured ? 'given' : 'left out'}, batches ${batches ? 'taken' : 'refused'}`, async () => {
      const server = rawServer(xvfb.display);
      try {
        assert.equal((await server.send(initializeLine(1, revision))).result.protocolVersion, revision);
        const refused = await server.send(badClick(2));
        if (toolErrors) {
          assert.equal(refused.result.isError, true);
          assert.match(refused.result.content[0].text, /x must be an integer/);
        } else {
          assert.equal(refused.error.code, -32602);
          assert.match(refused.error.message, /x must be an integer/);
        }
        const unknown = await server.send(request(3, 'tools/call', { name: 'teleport', arguments: {} }));
        assert.equal(unknown.error.code, -32602);
        const tools = await listed(server, 4);
        assert.equal(tools.some((t) => t.outputSchema), structured);

        const batch = await server.send(JSON.stringify([
          JSON.parse(request(5, 'ping')),
          { jsonrpc: '2.0', method: 'notifications/initialized' },
          JSON.parse(request('six', 'tools/call', { name: 'cursor_position', arguments: {} })),
          { jsonrpc: '2.0', id: 7 },
        ]));
        if (batches) {
          assert.ok(Array.isArray(batch));
          assert.deepEqual(batch.map((a) => a.id).sort(), [5, 7, 'six'].sort());
          assert.match(batch.find((a) => a.id === 'six').result.content[0].text, /^\d+,\d+$/);
          assert.equal(batch.find((a) => a.id === 7).error.code, -32600);
          assert.equal((await server.send('[]')).error.code, -32600);
        } else {
          assert.equal(batch.error.code, -32600);
          assert.match(batch.error.message, /batches/);
        }
      } finally {
        server.stop();
      }
    });
  }
});

describe('kestrim mcp --read-only', () => {
  let xvfb, client;
  before(async () => {
    xvfb = await startXvfb(1024, 768);
    client = await connect(xvfb.display, ['--read-only']);
  });
  after(async () => {
    await client?.close();
    xvfb?.stop();
  });

  test('offers only the tools that change nothing, and refuses the others as unknown', async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name).sort(), [...READ_ONLY].sort());
    imageOf(await client.callTool({ name: 'screenshot', arguments: {} }));
    await assert.rejects(client.callTool({ name: 'click', arguments: { x: 1, y: 1 } }), (error) => {
      assert.equal(error.code, -32602);
      assert.match(error.message, /read-only/);
      return true;
    });
    assert.equal(typeof textOf(await client.callTool({ name: 'clipboard_get', arguments: {} })), 'string');
  });
});
