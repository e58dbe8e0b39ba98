// kestrim view on the ports browsers leave out of Host and Origin, 80 for
// http and 443 for https. The file runs itself again inside a network
// namespace of its own, where it may take those ports without touching the
// machine's: as root there (an unprivileged user is mapped to root in a user
// namespace of its own). Where no namespace can be made, the test is skipped.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const inNamespace = process.env.KESTRIM_PORTS_NAMESPACE === '1';

if (!inNamespace) {
  // The inner run is a test run of its own, not a part of this one.
  const { NODE_TEST_CONTEXT, ...environment } = process.env;
  const probe = spawnSync('unshare', ['--net', '--map-root-user', 'ip', 'link', 'set', 'lo', 'up'], { encoding: 'utf8' });
  const why = probe.error ? probe.error.message : probe.stderr.trim();
  test('ports 80 and 443, in a network namespace of the test\'s own', {
    skip: probe.status === 0 ? false : `no network namespace can be made here (unshare --net --map-root-user: ${why})`,
  }, () => {
    const run = spawnSync('unshare', ['--net', '--map-root-user', 'sh', '-c', 'ip link set lo up && exec "$0" --test "$1"',
      process.execPath, fileURLToPath(import.meta.url)],
    { env: { ...environment, KESTRIM_PORTS_NAMESPACE: '1' }, encoding: 'utf8', timeout: 150000 });
    assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
    assert.match(run.stdout, /^# pass 2$/m, run.stdout);
  });
} else {
  const { launchBrowser, openViewer, request, socketPath, startView, startXvfb, stopAll, upgradeHeaders } =
    await import('./harness.mjs');
  let xvfb, browser;

  before(async () => {
    xvfb = await startXvfb(800, 600);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    stopAll();
  });

  const statusOf = async (base, path, headers) => {
    const { status, socket } = await request(base, path, headers);
    socket?.destroy();
    return status;
  };

  describe('the default ports', () => {
    test('on port 80 the URL and the Host and Origin a browser sends leave the port out, and are taken', async () => {
      const view = await startView(xvfb.display, [], { listen: '127.0.0.1:80' });
      assert.match(view.url, /^http:\/\/127\.0\.0\.1\/#token=[0-9a-f]{32}$/);
      const base = 'http://127.0.0.1:80';
      const cases = [
        ['the bare host', '/', { Host: '127.0.0.1' }, 200],
        ['the host with the port', '/', { Host: '127.0.0.1:80' }, 200],
        ['another port', '/', { Host: '127.0.0.1:8080' }, 403],
        ['the socket with the bare origin', socketPath(view.token).path,
          { Host: '127.0.0.1', Origin: 'http://127.0.0.1', ...upgradeHeaders() }, 101],
        ['an https origin', socketPath(view.token).path,
          { Host: '127.0.0.1', Origin: 'https://127.0.0.1', ...upgradeHeaders() }, 403],
      ];
      for (const [what, path, headers, status] of cases) assert.equal(await statusOf(base, path, headers), status, what);
      const page = await openViewer(browser, view.url);
      await page.context().close();
      view.child.kill();
    });

    test('on port 443 over TLS the same', async () => {
      const dir = mkdtempSync(join(tmpdir(), 'kestrim-tls-'));
      assert.equal(spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
        '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')], { stdio: 'ignore' }).status, 0);
      const view = await startView(xvfb.display, ['--tls-cert', join(dir, 'cert.pem'), '--tls-key', join(dir, 'key.pem')],
        { listen: '127.0.0.1:443' });
      assert.match(view.url, /^https:\/\/127\.0\.0\.1\/#token=[0-9a-f]{32}$/);
      const status = await new Promise((resolve, reject) => {
        https.get({ host: '127.0.0.1', port: 443, path: '/', headers: { Host: '127.0.0.1' }, rejectUnauthorized: false },
          (res) => { res.resume(); resolve(res.statusCode); }).on('error', reject);
      });
      assert.equal(status, 200);
      const page = await openViewer(browser, view.url, { ignoreHTTPSErrors: true });
      await page.context().close();
      view.child.kill();
    });
  });
}
