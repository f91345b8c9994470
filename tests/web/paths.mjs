// Where the browser tests find what they test: the repository, the web
// build, the native runner, the browser. Each can be named in the
// environment; the defaults are the folders tools/test.sh and
// tools/build-web.sh build into.
import { accessSync, constants } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const webBuild = resolve(process.env.GOBBLA_WEB_BUILD ?? join(repoRoot, 'build-web'));
export const site = join(webBuild, 'site');

// Commands, as the program and its first arguments.
export const nativeRunner = [resolve(process.env.GOBBLA_NATIVE_RUNNER ?? join(repoRoot, 'build/programs/gobbla-headless'))];
// The hall of fame's server, for the end-to-end test.
export const hallServer = resolve(process.env.GOBBLA_HALL ?? join(repoRoot, 'build/programs/gobbla-hall'));
export const nodeRunner = [process.execPath, join(webBuild, 'programs/gobbla-headless.js')];

// Chromium: GOBBLA_CHROMIUM, else the first chromium on PATH.
export function chromium() {
  if (process.env.GOBBLA_CHROMIUM) return process.env.GOBBLA_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(dir, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH (tools/install-deps.sh --web-tests installs it), nor GOBBLA_CHROMIUM');
}
