// The standard training setup every training starts from, and the ten guided
// experiments, each a small, named variation of it.
import { IMAGE_PIXELS, type Architecture, type TrainingConfig, type TrainingSetup } from '@/core/types'

export const defaultArchitecture: Architecture = {
  inputSize: IMAGE_PIXELS,
  hidden: [64, 32],
  outputSize: 10,
  activation: 'relu',
}

export const defaultConfig: TrainingConfig = {
  learningRate: 0.01,
  momentum: 0.9,
  weightDecay: 0,
  batchSize: 32,
  epochs: 10,
  seed: 42,
  logEvery: 50,
}

export const standardSetup: TrainingSetup = {
  name: 'Entraînement standard',
  architecture: defaultArchitecture,
  config: defaultConfig,
  subset: {},
  validationSize: 5000,
}

/** What launching an experiment does after (or instead of) sending its setup. */
export type ExperimentAction = 'none' | 'fast' | 'user-digits'

export interface ExperimentRecord {
  id: string
  /** 1 to 10, shown as a badge. */
  number: number
  title: string
  question: string
  /** Null only for the experiment that moves to the learner's own digits. */
  setup: TrainingSetup | null
  action: ExperimentAction
  protocol: string[]
  observe: string[]
  explanation: string
}

/** The parts of a setup an experiment may change; everything else stays standard. */
export interface SetupChanges {
  architecture?: Partial<Architecture>
  config?: Partial<TrainingConfig>
  subset?: TrainingSetup['subset']
  stopAfterBatches?: number
}

/**
 * An independent deep copy of a setup, so that a form or an experiment can
 * change its copy without touching the shared presets.
 */
export function copySetup(setup: TrainingSetup): TrainingSetup {
  return structuredClone(setup)
}

/**
 * `standardSetup` under a new name with the given changes laid over it.
 * The subset is replaced whole (not merged): an experiment that gives none
 * trains on the full, unfiltered set. The seed is never changed, so every
 * launch of an experiment reproduces the same run.
 */
export function deriveSetup(name: string, changes: SetupChanges): TrainingSetup {
  const base = copySetup(standardSetup)
  const setup: TrainingSetup = {
    ...base,
    name,
    architecture: { ...base.architecture, ...structuredClone(changes.architecture ?? {}) },
    config: { ...base.config, ...(changes.config ?? {}) },
    subset: structuredClone(changes.subset ?? {}),
  }
  if (changes.stopAfterBatches !== undefined) setup.stopAfterBatches = changes.stopAfterBatches
  return setup
}

export const experiments: readonly ExperimentRecord[] = [
  {
    id: 'aleatoire',
    number: 1,
    title: 'Un réseau qui n’a rien appris',
    question: 'Que « sait » un réseau dont les poids viennent d’être tirés au hasard ?',
    setup: deriveSetup('Expérience 1 - réseau aléatoire', {}),
    action: 'none',
    protocol: [
      'Le réseau est créé avec des poids aléatoires, puis on ne l’entraîne pas.',
      'Évaluez-le sur les images de test, puis inspectez quelques images.',
    ],
    observe: [
      'Environ 10 % de bonnes réponses : une chance sur dix, le hasard pur.',
      'Les probabilités de sortie restent proches de 10 % pour chaque chiffre.',
      'Les cartes de poids de la première couche ne sont que du bruit.',
    ],
    explanation:
      'Un réseau de neurones n’est qu’une formule avec 52 650 nombres réglables. Tant que ces nombres sont aléatoires, la formule calcule bien quelque chose, mais rien qui ait un rapport avec les chiffres. Tout ce que le réseau saura viendra de l’entraînement.',
  },
  {
    id: 'quelques-batches',
    number: 2,
    title: 'Les tout premiers pas',
    question: 'Combien d’exemples faut-il pour que le réseau commence à reconnaître des chiffres ?',
    // A history point after every batch: the loss curve the protocol asks to watch has 20 points, not none.
    setup: deriveSetup('Expérience 2 - quelques batches', { stopAfterBatches: 20, config: { logEvery: 1 } }),
    action: 'fast',
    protocol: [
      'L’entraînement s’arrête seul après 20 mises à jour des poids (20 batches de 32 images, soit 640 images).',
      'Évaluez sur le test, puis avancez batch par batch en regardant la courbe de loss.',
    ],
    observe: [
      'Après seulement 640 images, le réseau fait déjà nettement mieux que le hasard.',
      'La loss chute très vite au début, puis de plus en plus lentement.',
      'Les cartes de poids commencent à montrer des formes floues au centre de l’image.',
    ],
    explanation:
      'Les premières mises à jour corrigent les erreurs les plus grossières : elles sont faciles à trouver et rapportent beaucoup. Ensuite, chaque progrès coûte davantage d’exemples. C’est la forme typique d’une courbe d’apprentissage.',
  },
  {
    id: 'complet',
    number: 3,
    title: 'Entraînement complet',
    question: 'Jusqu’où va ce réseau avec tout le dataset et dix passages ?',
    setup: deriveSetup('Expérience 3 - entraînement complet', {}),
    action: 'fast',
    protocol: [
      '55 000 images d’entraînement, 10 epochs, learning rate 0,01, momentum 0,9.',
      'Suivez les courbes, puis sauvegardez le modèle pour le mode Expérience.',
    ],
    observe: [
      'Environ 96 % en validation dès la première epoch, puis autour de 97 % sur le test à la fin.',
      'L’accuracy d’entraînement finit au-dessus de celle de validation : le réseau connaît mieux les images qu’il a déjà vues.',
      'Les cartes de poids montrent des traits et des boucles : des détecteurs de morceaux de chiffres.',
    ],
    explanation:
      'Chaque batch produit une petite correction de tous les poids. Plus de 17 000 corrections plus tard (10 epochs de 1 719 batches), les poids encodent ce qui distingue un 3 d’un 8. Personne n’a écrit ces règles : elles ont été trouvées par descente de gradient.',
  },
  {
    id: 'lr-eleve',
    number: 4,
    title: 'Learning rate trop élevé',
    question: 'Que se passe-t-il si chaque correction est cent fois trop forte ?',
    setup: deriveSetup('Expérience 4 - learning rate 1', { config: { learningRate: 1, epochs: 2 } }),
    action: 'fast',
    protocol: ['Learning rate de 1 au lieu de 0,01, momentum 0,9, deux epochs.'],
    observe: [
      'L’accuracy reste bloquée vers 10 %, et la loss vers 2,3 (ln 10, la loss du hasard).',
      'Le réseau finit par répondre presque toujours le même chiffre.',
      'Beaucoup de neurones cachés restent éteints (activation 0) quelle que soit l’image.',
    ],
    explanation:
      'Le gradient indique la bonne direction, mais seulement pour un petit pas. Avec un pas énorme, les poids sautent bien au-delà du minimum, et les neurones ReLU reçoivent des sommes si négatives qu’ils ne s’allument plus jamais : leur gradient est alors nul et ils ne peuvent plus apprendre. On parle de neurones « morts ».',
  },
  {
    id: 'lr-faible',
    number: 5,
    title: 'Learning rate trop faible',
    question: 'Et si chaque correction est minuscule ?',
    setup: deriveSetup('Expérience 5 - learning rate 0,0001', {
      config: { learningRate: 0.0001, momentum: 0, epochs: 3 },
    }),
    action: 'fast',
    protocol: ['Learning rate de 0,0001, sans momentum, trois epochs.'],
    observe: [
      'Le réseau apprend, mais très lentement : moins de 50 % de réussite après trois epochs, contre 97 % pour l’expérience 3.',
      'La courbe de loss descend en pente douce, sans jamais chuter.',
      'Certains chiffres ne sont presque jamais reconnus : le réseau n’a pas encore trouvé ce qui les caractérise.',
    ],
    explanation:
      'La direction des corrections est la bonne, mais il faudrait des centaines d’epochs pour arriver au même point. Choisir le learning rate, c’est trouver un compromis entre stabilité et vitesse.',
  },
  {
    id: 'petit',
    number: 6,
    title: 'Réseau trop petit',
    question: 'Trois neurones cachés suffisent-ils pour reconnaître dix chiffres ?',
    setup: deriveSetup('Expérience 6 - trois neurones', { architecture: { hidden: [3] }, config: { epochs: 5 } }),
    action: 'fast',
    protocol: ['Une seule couche cachée de 3 neurones au lieu de 64 puis 32. Cinq epochs.'],
    observe: [
      'L’accuracy plafonne autour de 80 %, même en continuant l’entraînement.',
      'L’accuracy d’entraînement plafonne aussi : ce n’est pas un manque de données.',
      'Certains chiffres (8, 5) sont beaucoup plus confondus que d’autres.',
    ],
    explanation:
      'Toute l’information de l’image doit passer par 3 nombres avant la décision. C’est trop peu pour séparer dix formes : le réseau n’a pas la capacité de représenter la tâche. On parle de sous-apprentissage.',
  },
  {
    id: 'incomplet',
    number: 7,
    title: 'Dataset incomplet',
    question: 'Que vaut un réseau entraîné sur 500 images au lieu de 55 000 ?',
    setup: deriveSetup('Expérience 7 - 500 images', { subset: { limit: 500 }, config: { epochs: 30 } }),
    action: 'fast',
    protocol: ['500 images d’entraînement seulement, 30 epochs pour compenser.'],
    observe: [
      'Les 500 images d’entraînement sont toutes reconnues (100 %) après une quinzaine d’epochs.',
      'Sur des images jamais vues, le réseau plafonne vers 85 %, loin des 97 % de l’expérience 3.',
      'L’écart entre les deux courbes d’accuracy ne se referme jamais.',
    ],
    explanation:
      'Avec peu d’exemples, il existe beaucoup de façons de les classer tous correctement, et la plupart ne généralisent pas. Plus de données réduit cette liberté et force le réseau à trouver ce qui est commun à tous les 7 du monde, pas seulement aux 50 qu’il a vus.',
  },
  {
    id: 'desequilibre',
    number: 8,
    title: 'Dataset déséquilibré',
    question: 'Que se passe-t-il si certains chiffres sont presque absents de l’entraînement ?',
    setup: deriveSetup('Expérience 8 - classes rares', {
      subset: { classFractions: [1, 1, 1, 0.01, 1, 0.01, 1, 1, 0.01, 1] },
      config: { epochs: 5 },
    }),
    action: 'fast',
    protocol: [
      'On ne garde que 1 % des 3, des 5 et des 8 (environ 50 images chacun), et toutes les autres.',
      'Évaluez sur le test et regardez la matrice de confusion, ligne par ligne.',
    ],
    observe: [
      'Les chiffres bien représentés sont reconnus à plus de 95 %.',
      'Les 3, 5 et 8 s’effondrent : le 5 passe sous les 50 % de réussite.',
      'Le réseau les classe dans des chiffres proches et fréquents : la matrice de confusion montre lesquels.',
    ],
    explanation:
      'Le réseau minimise l’erreur moyenne sur ce qu’on lui montre. Si un chiffre est rare, se tromper dessus coûte peu, alors le réseau l’ignore. Un dataset qui ne représente pas le monde réel produit un modèle biaisé, même avec un bon score global.',
  },
  {
    id: 'surapprentissage',
    number: 9,
    title: 'Surapprentissage',
    question: 'Un réseau peut-il trop apprendre ?',
    setup: deriveSetup('Expérience 9 - surapprentissage', {
      architecture: { hidden: [256, 128] },
      subset: { limit: 1000 },
      config: { epochs: 60, batchSize: 16 },
    }),
    action: 'fast',
    protocol: [
      'Un grand réseau (256 puis 128 neurones, 235 000 paramètres) pour seulement 1 000 images.',
      '60 epochs. Comparez les courbes de loss d’entraînement et de validation.',
    ],
    observe: [
      'La loss d’entraînement tend vers 0 : le réseau récite les 1 000 images par cœur.',
      'La loss de validation atteint son minimum au bout de quelques epochs, puis remonte.',
      'L’accuracy de validation, elle, stagne vers 90 % : le réseau devient de plus en plus sûr de lui, y compris quand il se trompe.',
    ],
    explanation:
      'Au-delà d’un certain point, le réseau ne découvre plus de règles générales : il mémorise les particularités de chaque image d’entraînement. C’est le surapprentissage. On le détecte en surveillant un jeu de validation, et on arrête l’entraînement quand sa loss remonte.',
  },
  {
    id: 'dessins',
    number: 10,
    title: 'Vos propres chiffres',
    question: 'Le réseau reconnaît-il votre écriture, qu’il n’a jamais vue ?',
    setup: null,
    action: 'user-digits',
    protocol: [
      'Entraînez et sauvegardez un modèle (expérience 3), puis dessinez une vingtaine de chiffres dans « Mes chiffres ».',
      'Évaluez le modèle sur vos dessins et comparez avec son score sur le test MNIST.',
    ],
    observe: [
      'Le score sur vos dessins est souvent plus bas que sur le test MNIST.',
      'Les erreurs se concentrent sur les chiffres que vous écrivez différemment (7 barré, 1 avec empattement, 4 fermé…).',
      'Après un réentraînement qui inclut vos dessins, ces chiffres sont mieux reconnus.',
    ],
    explanation:
      'Les chiffres de MNIST ont été écrits au stylo, sur papier, au début des années 1990, par des employés du Bureau du recensement américain et des lycéens. Votre écriture, votre souris et votre trait forment une autre distribution de données. Un modèle n’est fiable que dans le domaine qu’il a vu à l’entraînement.',
  },
]

/** The experiment with this id, or undefined. */
export function experimentById(id: string): ExperimentRecord | undefined {
  return experiments.find((e) => e.id === id)
}
