// How one download event changes its file's progress entry. A new record every time, so a
// view that shows the progress map is redrawn on each event.
import type { DownloadEvent, FileProgress, MnistKey } from './types'

const WAITING: FileProgress = { state: 'attente', received: 0, total: null }

export function applyDownloadEvent(entry: FileProgress | undefined, event: DownloadEvent): FileProgress {
  const before = entry ?? WAITING
  switch (event.kind) {
    case 'start':
      return { ...before, state: 'téléchargement', url: event.url, total: event.total, received: 0 }
    case 'progress':
      return { ...before, received: event.received, total: event.total }
    case 'verified':
      return { ...before, state: 'vérifié' }
    case 'skipped':
      return { ...before, state: 'déjà présent' }
    case 'mirrorFailed':
      return {
        ...before,
        state: 'échec miroir',
        message: event.message,
        detail: event.detail,
        url: event.url,
        nextMirror: event.nextMirror,
        onlyOffline: (before.onlyOffline ?? true) && event.cause === 'offline',
      }
    default:
      return { ...before }
  }
}

/** True when a file's last mirror failed and every one of its attempts lacked a connection. */
export function failedForLackOfConnection(progress: Partial<Record<MnistKey, FileProgress>>): boolean {
  return Object.values(progress).some(
    (entry) => entry?.state === 'échec miroir' && entry.nextMirror === false && entry.onlyOffline === true,
  )
}
