// Imports run one way: a view's folder → shared → core. No view reaches into another view's
// folder, shared and core never know a view, and only tests use the fixtures of testing/, so
// each view can be read, changed or moved on its own. main.ts and views.ts put it together.
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { dirname, join, relative, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

type Place = { layer: 'root' | 'core' | 'shared' | 'testing' } | { layer: 'view'; view: string }

function placeOf(file: string): Place | null {
  const parts = file.split('/')
  if (parts.length === 1) return { layer: 'root' }
  if (parts[0] === 'core' || parts[0] === 'shared' || parts[0] === 'testing') return { layer: parts[0] }
  if ((parts[0] === 'training' || parts[0] === 'explore') && parts.length > 2) {
    return { layer: 'view', view: `${parts[0]}/${parts[1]}` }
  }
  return null
}

const MAY_IMPORT = {
  root: ['root', 'core', 'shared', 'view'],
  core: ['core'],
  shared: ['core', 'shared'],
  testing: ['core', 'shared'],
  view: ['core', 'shared'],
}

/** Why `from` may not import `to` (both relative to src/), or null when it may. */
function importFault(from: string, to: string): string | null {
  const a = placeOf(from)
  const b = placeOf(to)
  if (!a) return `${from} lies outside core/, shared/, testing/ and the view folders`
  // The package's manifest holds the version the about text shows: core may read it.
  if (to === '../package.json') return a.layer === 'core' ? null : `${from} may not read the package manifest`
  if (!b) return `${from} imports ${to}, which lies outside core/, shared/, testing/ and the view folders`
  if (b.layer === 'testing') {
    return a.layer === 'testing' || from.endsWith('.test.ts')
      ? null
      : `${from} is not a test but imports the fixture ${to}`
  }
  if (a.layer === 'view' && b.layer === 'view') {
    return a.view === b.view ? null : `${from} reaches into another view's folder: ${to}`
  }
  return MAY_IMPORT[a.layer].includes(b.layer) ? null : `${from} (${a.layer}) may not import ${to} (${b.layer})`
}

const SRC = dirname(fileURLToPath(import.meta.url))
const SPECIFIER = /(?:\bfrom\s+|\bimport\s*\(\s*|\bimport\s+|vi\.mock\(\s*)['"]([^'"]+)['"]/g

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name)
    if (statSync(path).isDirectory()) return sourceFiles(path)
    return /\.(ts|vue)$/.test(name) ? [path] : []
  })
}

function resolveLocal(from: string, specifier: string): string | null {
  const base = specifier.startsWith('@/') ? join(SRC, specifier.slice(2)) : resolve(dirname(from), specifier)
  for (const candidate of [base, `${base}.ts`, `${base}.vue`]) {
    try {
      if (statSync(candidate).isFile()) return candidate
    } catch {
      // Not this extension; try the next.
    }
  }
  return null
}

/** Every local import of the interface's sources, as paths relative to src/. */
function importGraph(): { from: string; to: string | null; specifier: string }[] {
  return sourceFiles(SRC).flatMap((file) =>
    [...readFileSync(file, 'utf8').matchAll(SPECIFIER)]
      .map((match) => match[1])
      .filter((specifier) => specifier.startsWith('.') || specifier.startsWith('@/'))
      .map((specifier) => {
        const target = resolveLocal(file, specifier)
        return { from: relative(SRC, file), to: target && relative(SRC, target), specifier }
      }),
  )
}

describe('import direction', () => {
  it.each([
    ['training/train/TrainView.vue', 'training/train/trainForm.ts', null],
    ['training/train/TrainView.vue', 'shared/ProbBars.vue', null],
    ['explore/inspect/InspectView.vue', 'core/store.ts', null],
    ['shared/ModelsPanel.vue', 'core/store.ts', null],
    ['shared/drawing/filing.ts', 'shared/drawing/preprocess.ts', null],
    ['views.ts', 'training/train/TrainView.vue', null],
    ['explore/inspect/InspectView.test.ts', 'testing/testSnapshot.ts', null],
    ['testing/testSnapshot.ts', 'shared/presets.ts', null],
    ['core/store.test.ts', 'testing/fakes.ts', null],
    ['training/experiments/ExperimentsView.vue', 'explore/inspect/NeuronGrid.vue', 'another view'],
    ['explore/experience/ExperienceView.vue', 'explore/my-digits/userDataLogic.ts', 'another view'],
    ['shared/ModelsPanel.vue', 'training/train/trainForm.ts', '(shared) may not import'],
    ['core/App.vue', 'shared/ProbBars.vue', '(core) may not import'],
    ['core/App.vue', 'views.ts', '(core) may not import'],
    ['testing/fakes.ts', 'explore/data/DataView.vue', '(testing) may not import'],
    ['shared/presets.ts', 'testing/testSnapshot.ts', 'not a test'],
    ['training/train/trainSession.ts', 'testing/testSnapshot.ts', 'not a test'],
    ['main.ts', 'testing/fakes.ts', 'not a test'],
    ['training/TrainView.vue', 'core/store.ts', 'lies outside'],
    ['explore/data/DataView.vue', 'explore/dataFiles.ts', 'lies outside'],
    ['core/about.ts', '../package.json', null],
    ['shared/ProbBars.vue', '../package.json', 'may not read the package manifest'],
  ])('%s → %s: %s', (from, to, fault) => {
    if (fault === null) expect(importFault(from, to)).toBeNull()
    else expect(importFault(from, to)).toContain(fault)
  })

  it('holds for every local import of the interface, and each names an existing file', () => {
    const graph = importGraph()
    expect(graph.length).toBeGreaterThan(300)
    const faults = graph.map(({ from, to, specifier }) =>
      to === null ? `${from}: no file for '${specifier}'` : importFault(from, to),
    )
    expect(faults.filter((fault) => fault !== null)).toEqual([])
  })
})
