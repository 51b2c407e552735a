import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import { importCircles, importGraph } from './testing/importGraph';

// A module met again while it is still evaluating hands out bindings that are not yet set, so a
// store can start with an undefined text or helper depending on which window loaded first.
describe('run-time import circles', () => {
  it('the page has none', async () => {
    const root = dirname(fileURLToPath(import.meta.url));
    expect(importCircles(await importGraph(root))).toEqual([]);
  });

  const scratch = mkdtempSync(join(tmpdir(), 'import-circles-'));
  afterAll(() => rmSync(scratch, { recursive: true, force: true }));
  const tree = (name: string, files: Record<string, string>) => {
    const root = join(scratch, name);
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, path)), { recursive: true });
      writeFileSync(join(root, path), text);
    }
    return root;
  };

  const cases: { name: string; files: Record<string, string>; circles: string[][] }[] = [
    {
      name: 'a value import closing the loop through a sub-folder',
      files: {
        'context.ts': "import { stage } from './stage/store';\nexport const TEXT = 'x';\nexport const s = stage;\n",
        'stage/store.ts': "import { failure } from '../launcher/failures';\nexport const stage = failure;\n",
        'launcher/failures.ts': "import { TEXT } from '../context';\nexport const failure = TEXT;\n",
      },
      circles: [['context.ts', 'stage/store.ts', 'launcher/failures.ts', 'context.ts']],
    },
    {
      name: 'a re-export and an index folder',
      files: {
        'a.ts': "export * from './b';\nexport const A = 1;\n",
        'b/index.ts': "import { A } from '../a';\nexport const B = A;\n",
      },
      circles: [['a.ts', 'b/index.ts', 'a.ts']],
    },
    {
      name: 'type imports, names used only as types, and loads on call',
      files: {
        'a.ts': "import type { B } from './b';\nimport { C } from './c';\nexport const A = 1;\nexport type Both = B | C;\n",
        'b.ts': "import { A } from './a';\nexport type B = typeof A;\nexport const b = A;\n",
        'c.ts': "export interface C { x: number }\nexport const later = () => import('./b');\n",
      },
      circles: [],
    },
  ];
  it.each(cases)('$name', async ({ name, files, circles }) => {
    expect(importCircles(await importGraph(tree(name.replace(/\W+/g, '-'), files)))).toEqual(circles);
  });
});
