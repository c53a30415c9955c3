// What the data view says about the folder the host keeps the learner's files in.

// The host uses "Quorvane-donnees" beside the executable when it can write there, and
// otherwise the per-user folder named after the application identifier.
const PER_USER_FOLDER = 'fr.quorvane.laboratoire'

const PER_USER_NOTE = 'C’est votre dossier personnel : Quorvane ne peut pas écrire dans le dossier où il est installé.'

/** The sentence shown under the data folder when it is the per-user one, otherwise null. */
export function dataFolderNote(dataDir: string): string | null {
  const last = dataDir.split(/[\\/]/).filter(Boolean).pop()
  return last === PER_USER_FOLDER ? PER_USER_NOTE : null
}
