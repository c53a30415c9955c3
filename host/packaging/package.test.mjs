// The Debian package as a class's machine gets it: checked by Debian's own tools, then
// unpacked into a temporary root and started from there under Xvfb (`make package-test`).
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn, spawnSync } from 'node:child_process'
import { once } from 'node:events'
import fs from 'node:fs/promises'
import path from 'node:path'
import {
  artefactDir,
  asUser,
  findWindow,
  launchApp,
  makeTempFolder,
  ordinaryUser,
  repoRoot,
  startDisplay,
} from '../e2e/harness.mjs'

const APP_ID = 'fr.quorvane.laboratoire'
const TITLE = 'Quorvane - laboratoire de réseau de neurones'
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8' })
  if (result.error) throw result.error
  return { status: result.status, output: result.stdout + result.stderr }
}

// The version CPack was configured with names the file, as the README tells users.
async function packageFile() {
  const config = await fs.readFile(path.join(repoRoot, 'build/host/CPackConfig.cmake'), 'utf8')
  const version = /^set\(CPACK_PACKAGE_VERSION "([^"]+)"\)$/m.exec(config)[1]
  const architecture = execFileSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).trim()
  return { version, file: path.join(repoRoot, 'build', `quorvane_${version}_${architecture}.deb`) }
}

// The lines of a desktop entry's main group as a map.
function desktopEntry(text) {
  const entry = new Map()
  for (const line of text.split('\n')) {
    const match = /^([A-Za-z]+)=(.*)$/.exec(line)
    if (match) entry.set(match[1], match[2])
  }
  return entry
}

// Width and height from a PNG's header.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG')
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)]
}

// Every path under `folder`, relative to it, with its mode: what a run must leave alone.
async function treeState(folder) {
  const state = []
  for (const entry of await fs.readdir(folder, { recursive: true })) {
    const stat = await fs.lstat(path.join(folder, entry))
    state.push(`${entry} ${stat.mode.toString(8)} ${stat.size}`)
  }
  return state.sort()
}

let deb
let root
let display
const madeFolders = []

before(async () => {
  deb = await packageFile()
  // An ordinary user must be able to reach the unpacked executable.
  root = await makeTempFolder('quorvane-root-')
  madeFolders.push(root)
  await fs.chmod(root, 0o755)
  execFileSync('dpkg-deb', ['-x', deb.file, root])
  display = await startDisplay()
})
after(async () => {
  await display?.stop()
  for (const folder of madeFolders) {
    execFileSync('chmod', ['-R', 'u+w', folder])
    await fs.rm(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 })
  }
})

test('the package installs the executable, its menu entry, icons, metadata and documents', async () => {
  const expected = [
    'usr/bin/quorvane',
    `usr/share/applications/${APP_ID}.desktop`,
    `usr/share/metainfo/${APP_ID}.metainfo.xml`,
    `usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
    ...ICON_SIZES.map((size) => `usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`),
    'usr/share/doc/quorvane/copyright',
    'usr/share/doc/quorvane/changelog.gz',
    'usr/share/man/man1/quorvane.1.gz',
  ]
  const files = (await fs.readdir(root, { recursive: true, withFileTypes: true }))
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.relative(root, path.join(entry.parentPath, entry.name)))
  assert.deepEqual(files.sort(), expected.sort())
  assert.equal((await fs.stat(path.join(root, 'usr/bin/quorvane'))).mode & 0o777, 0o755)

  for (const size of ICON_SIZES) {
    const png = await fs.readFile(path.join(root, `usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`))
    assert.deepEqual(pngSize(png), [size, size], `${size}x${size}`)
  }
})

test('the control fields carry the project version and the dependencies found by shlibdeps', () => {
  const field = (name) => execFileSync('dpkg-deb', ['-f', deb.file, name], { encoding: 'utf8' }).trim()
  assert.equal(field('Package'), 'quorvane')
  assert.equal(field('Version'), deb.version)
  // Versioned dependencies on the libraries the executable links: a list written by hand
  // would not know the versions of the symbols it uses.
  const depends = field('Depends')
  for (const library of ['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libcurl4', 'libssl3']) {
    assert.match(depends, new RegExp(`(^|, )${library} \\(>= [^)]+\\)`), library)
  }
})

test('the entry, the metadata and the icons name one identifier and one version', async () => {
  const entry = desktopEntry(await fs.readFile(path.join(root, `usr/share/applications/${APP_ID}.desktop`), 'utf8'))
  assert.equal(entry.get('Icon'), APP_ID)
  assert.equal(entry.get('StartupWMClass'), APP_ID)
  assert.equal(entry.get('Categories'), 'Education;Science;')

  const metainfo = await fs.readFile(path.join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`), 'utf8')
  assert.match(metainfo, new RegExp(`<id>${APP_ID}</id>`))
  assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${APP_ID}.desktop</launchable>`))
  assert.match(
    metainfo,
    new RegExp(`<release version="${deb.version.replaceAll('.', '\\.')}" date="\\d{4}-\\d\\d-\\d\\d">`),
  )
  assert.doesNotMatch(metainfo, /@[A-Z_]+@/)

  const changelog = execFileSync('zcat', [path.join(root, 'usr/share/doc/quorvane/changelog.gz')], {
    encoding: 'utf8',
  })
  assert.match(changelog, new RegExp(`^quorvane \\(${deb.version.replaceAll('.', '\\.')}\\) `))
})

test('Debian’s validators accept the entry, the metadata and the package', async (t) => {
  const checks = [
    ['desktop-file-validate', [path.join(root, `usr/share/applications/${APP_ID}.desktop`)]],
    ['appstreamcli', ['validate', '--no-net', path.join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`)]],
    ['lintian', ['--fail-on', 'error', '--tag-display-limit', '0', deb.file]],
  ]
  for (const [tool, args] of checks) {
    const { status, output } = run(tool, args)
    t.diagnostic(`${tool}: ${output.trim() || 'nothing to say'}`)
    assert.equal(status, 0, `${tool}\n${output}`)
    // Hints and lintian's warnings are shown above; only errors fail.
    assert.doesNotMatch(output, /^(E: |.*: error: )/m, `${tool}\n${output}`)
  }
})

test('from a read-only install folder, the unpacked executable shows its window and keeps its data per user', async (t) => {
  const user = await ordinaryUser()
  madeFolders.push(user.home)
  const bin = path.join(root, 'usr/bin')
  execFileSync('chmod', ['-R', 'a-w', root])
  t.after(() => execFileSync('chmod', ['-R', 'u+w', root]))
  const before = await treeState(root)

  const app = await launchApp({
    display,
    folder: bin,
    binary: path.join(bin, 'quorvane'),
    env: user.env,
    uid: user.uid,
  })
  t.after(() => app.close())
  await app.waitFor('return document.getElementById("app")?.childElementCount > 0')
  assert.ok(findWindow(display, TITLE), `no window titled ${TITLE}`)

  const perUser = path.join(user.env.XDG_DATA_HOME, APP_ID)
  assert.deepEqual(await app.invoke('data_location'), { ok: true, value: perUser })
  // The data view says where the learner's files go, and why there.
  await app.waitFor('return document.body.innerText.includes(arguments[0])', { args: [perUser] })
  assert.equal(
    await app.execute('return document.querySelector(\'[data-testid="data-dir-note"]\')?.textContent'),
    'C’est votre dossier personnel : Quorvane ne peut pas écrire dans le dossier où il est installé.',
  )
  // The first write lands in the per-user folder, which holds nothing else (the toolkit
  // names its own folders after the same identifier); nothing appears beside the executable.
  assert.deepEqual(await app.invoke('user_digits_save', { json: '[]' }), { ok: true, value: null })
  assert.deepEqual(await fs.readdir(perUser), ['user-digits.json'])
  assert.equal(await fs.readFile(path.join(perUser, 'user-digits.json'), 'utf8'), '[]')
  assert.deepEqual(await treeState(root), before)

  // The driver's screenshot shows nothing before the first painted frame.
  await app.waitFor("return performance.getEntriesByType('paint').length > 0")
  await app.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))')
  await fs.mkdir(artefactDir, { recursive: true })
  t.diagnostic(`screenshot: ${await app.screenshot(path.join(artefactDir, 'package-window.png'))}`)
})

test('the entry’s Exec line, run in the unpacked root, starts that same executable', async (t) => {
  const entry = desktopEntry(await fs.readFile(path.join(root, `usr/share/applications/${APP_ID}.desktop`), 'utf8'))
  // Field codes (%f, %U, …) stand for files to open; the menu passes none.
  const [program, ...args] = entry
    .get('Exec')
    .split(' ')
    .filter((word) => !/^%[a-zA-Z]$/.test(word))
  const bin = path.join(root, 'usr/bin')
  const executable = path.isAbsolute(program) ? path.join(root, program) : path.join(bin, program)
  await fs.access(executable)

  const user = await ordinaryUser()
  madeFolders.push(user.home)
  execFileSync('chmod', ['-R', 'a-w', root])
  t.after(() => execFileSync('chmod', ['-R', 'u+w', root]))
  const command = asUser(user.uid, [executable, ...args])
  const child = spawn(command[0], command.slice(1), {
    stdio: 'ignore',
    env: {
      ...process.env,
      ...user.env,
      DISPLAY: display.display,
      PATH: `${bin}:${process.env.PATH}`,
      // As if installed: the icon theme of the unpacked root comes first.
      XDG_DATA_DIRS: `${path.join(root, 'usr/share')}:/usr/share`,
    },
  })
  t.after(async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM')
      await once(child, 'exit')
    }
  })

  // The title reaches the X server before the icon, which the toolkit loads from the
  // theme as the window is realised: wait for both, as a dock would see them.
  let window
  for (let attempt = 0; !window?.iconSizes.length; attempt += 1) {
    window = findWindow(display, TITLE)
    assert.ok(window || attempt < 200, `no window titled ${TITLE}`)
    assert.ok(!window || window.iconSizes.length > 0 || attempt < 200, 'the window carries no icon')
    assert.equal(child.exitCode, null, 'the application ended')
    if (!window?.iconSizes.length) await sleep(100)
  }
  assert.equal(await fs.readlink(`/proc/${child.pid}/exe`), path.join(bin, 'quorvane'))
  // The dock matches the window to this entry by its class, and shows the installed icon.
  assert.deepEqual(window.wmClass, [entry.get('StartupWMClass'), entry.get('StartupWMClass')])
})
