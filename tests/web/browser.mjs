// The site served on 127.0.0.1 and opened in headless Chromium, as the page's tests and
// its benchmark (bench/web_walk_page.mjs) use it.
import { spawn, spawnSync } from 'node:child_process';
import net from 'node:net';
import { chromium } from 'playwright-core';

import { siteDir } from './engine.mjs';

// Only a hang takes this long.
export const HANG = 120000;

// Debian's chromium, or what TIDLIST_CHROMIUM names; null when there is none.
export function findChromium() {
  if (process.env.TIDLIST_CHROMIUM) return process.env.TIDLIST_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Waits until the server answers, or until only a hang would take longer.
async function waitForServer(url, server) {
  const deadline = Date.now() + HANG;
  for (;;) {
    if (server.exitCode !== null) throw new Error(`the server ended (${server.exitCode})`);
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // Not listening yet.
    }
    if (Date.now() > deadline) throw new Error('the server did not answer');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Serves the site in `dir` with Python's own server on a port picked free:
// { url, close() }, close() resolving once the server has ended.
export async function serveSite(dir = siteDir) {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1',
    '--directory', dir], { stdio: 'ignore' });
  const ended = new Promise((resolve) => server.once('exit', resolve));
  const close = () => {
    if (server.exitCode === null && server.signalCode === null) server.kill();
    return ended;
  };
  const url = `http://127.0.0.1:${port}/`;
  try {
    await waitForServer(url, server);
  } catch (error) {
    await close();
    throw error;
  }
  return { url, close };
}

// Serves the site in `dir` (serveSite) and starts Chromium from `chromiumPath`:
// { url, browser, close() }.
export async function openSite(chromiumPath, dir = siteDir) {
  const server = await serveSite(dir);
  let browser;
  const close = async () => {
    await browser?.close();
    await server.close();
  };
  try {
    const { url } = server;
    browser = await chromium.launch({
      executablePath: chromiumPath,
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    });
    return { url, browser, close };
  } catch (error) {
    await close();
    throw error;
  }
}

// Types a whole session into the page's form: `words` (the console's parameter words), the
// drift answer ('Y' or 'N'), the seconds and the No limit.
export async function typeSession(page, words, drift, lower, upper, limit) {
  const hex = (w) => w.toString(16);
  const ids = ['nazo', 'mac1', 'mac2', 'mac3', 'mac4', 'mac5', 'mac6', 'vcount',
    'timer0-frequent', 'timer0-drift', 'frame', 'gxstat'];
  const values = [words[0], ...words.slice(5, 11), words[11], words[14], words[15], words[13], words[12]];
  for (let i = 0; i < ids.length; ++i) await page.fill(`#${ids[i]}`, hex(values[i]));
  await page.check(drift === 'Y' ? '#drift-yes' : '#drift-no');
  await page.fill('#second-lower', String(lower));
  await page.fill('#second-upper', String(upper));
  await page.fill('#no-count', String(limit));
}

// Drops files onto the page as a person drags them there.
export async function drop(page, files) {
  const handle = await page.evaluateHandle((list) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of list) transfer.items.add(new File([new Uint8Array(bytes)], name));
    return transfer;
  }, files.map(({ name, bytes }) => ({ name, bytes: Array.from(bytes) })));
  await page.dispatchEvent('body', 'drop', { dataTransfer: handle });
}

// A new page at `url`, once it says it is ready. `withoutSimd`: the page as a browser
// without WebAssembly's SIMD sees it (it validates no SIMD module).
export async function openPage(browser, url, { withoutSimd = false, contextOptions = {} } = {}) {
  const context = await browser.newContext(contextOptions);
  if (withoutSimd) {
    await context.addInitScript(() => {
      const validate = WebAssembly.validate;
      WebAssembly.validate = (bytes) => !bytes.includes(0x7b) && validate(bytes);
    });
  }
  const page = await context.newPage();
  page.setDefaultTimeout(HANG);
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return { context, page };
}
