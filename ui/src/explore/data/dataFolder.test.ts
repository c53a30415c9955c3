import { describe, expect, it } from 'vitest'
import { BROWSER_DATA_DIR } from '@/core/hostAdapter'
import { dataFolderNote } from './dataFolder'

describe('dataFolderNote', () => {
  it.each([
    ['/home/ana/.local/share/fr.quorvane.laboratoire', true],
    ['/tmp/xdg/fr.quorvane.laboratoire/', true],
    ['C:\\Users\\ana\\AppData\\Roaming\\fr.quorvane.laboratoire', true],
    ['/home/ana/Quorvane/Quorvane-donnees', false],
    ['/home/ana/fr.quorvane.laboratoire/Quorvane-donnees', false],
    ['', false],
    [BROWSER_DATA_DIR, false],
  ])('%s: per-user note %s', (dataDir, shown) => {
    expect(dataFolderNote(dataDir)).toBe(
      shown ? 'C’est votre dossier personnel : Quorvane ne peut pas écrire dans le dossier où il est installé.' : null,
    )
  })
})
