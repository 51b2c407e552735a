// The page's run-time import graph: what each module loads when it runs, as the compiler emits
// it, so imports of types alone (which vanish) never count, and an import whose names are all
// used only as types vanishes too. Loads that wait for a call (`import()`) are left out: they run
// after every module they could meet has finished evaluating.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { parseAst, transformWithOxc } from 'vite';

const SOURCE = /\.(ts|tsx)$/;
const TESTS = /\.test\.(ts|tsx)$/;

function sourceFiles(root: string): string[] {
  const found: string[] = [];
  for (const name of readdirSync(root)) {
    const path = join(root, name);
    if (statSync(path).isDirectory()) found.push(...sourceFiles(path));
    else if (SOURCE.test(name) && !TESTS.test(name) && !name.endsWith('.d.ts')) found.push(path);
  }
  return found;
}

/** The specifiers of the static imports and re-exports left in a module once it is compiled. */
export async function runTimeImports(fileName: string, text: string): Promise<string[]> {
  // The compiler the page is built with, so what is dropped here is what the bundle drops.
  const emitted = await transformWithOxc(text, fileName);
  const specifiers: string[] = [];
  for (const statement of parseAst(emitted.code).body) {
    const loads =
      statement.type === 'ImportDeclaration' ||
      statement.type === 'ExportAllDeclaration' ||
      (statement.type === 'ExportNamedDeclaration' && statement.source);
    if (loads && typeof statement.source?.value === 'string') specifiers.push(statement.source.value);
  }
  return specifiers;
}

function resolveLocal(fromFile: string, specifier: string): string | null {
  if (!specifier.startsWith('.')) return null;
  const base = resolve(dirname(fromFile), specifier);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')];
  return candidates.find((path) => SOURCE.test(path) && existsSync(path)) ?? null;
}

/** Each module under `root` (tests left out) and the modules of that tree it loads at run time. */
export async function importGraph(root: string): Promise<Map<string, string[]>> {
  const graph = new Map<string, string[]>();
  for (const file of sourceFiles(root)) {
    const targets = (await runTimeImports(file, readFileSync(file, 'utf8')))
      .map((specifier) => resolveLocal(file, specifier))
      .filter((target): target is string => target !== null);
    graph.set(relative(root, file), [...new Set(targets.map((target) => relative(root, target)))]);
  }
  return graph;
}

/** Every circle in the graph, each once, as the path that starts and ends at the same module. */
export function importCircles(graph: Map<string, string[]>): string[][] {
  // Tarjan's strongly connected components: a component of more than one module, or one that
  // loads itself, holds a circle; one path through it names it well enough to mend.
  let counter = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const circles: string[][] = [];

  const visit = (node: string) => {
    index.set(node, counter);
    low.set(node, counter);
    counter += 1;
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node) ?? []) {
      if (!index.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node)!, low.get(next)!));
      } else if (onStack.has(next)) {
        low.set(node, Math.min(low.get(node)!, index.get(next)!));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const component: string[] = [];
    let member: string;
    do {
      member = stack.pop()!;
      onStack.delete(member);
      component.push(member);
    } while (member !== node);
    if (component.length > 1 || (graph.get(node) ?? []).includes(node)) {
      circles.push(pathWithin(graph, new Set(component), [...component].sort()[0]));
    }
  };
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) visit(node);
  return circles;
}

// The shortest way from `start` back to itself inside one component.
function pathWithin(graph: Map<string, string[]>, members: Set<string>, start: string): string[] {
  const cameFrom = new Map<string, string>();
  const queue = [start];
  while (queue.length > 0) {
    const node = queue.shift()!;
    for (const next of graph.get(node) ?? []) {
      if (!members.has(next)) continue;
      if (next === start) {
        const path = [start];
        for (let at = node; at !== start; at = cameFrom.get(at)!) path.splice(1, 0, at);
        return [...path, start];
      }
      if (!cameFrom.has(next)) {
        cameFrom.set(next, node);
        queue.push(next);
      }
    }
  }
  return [start, start];
}
