// What each chapter says, as a list of blocks the chapter panel lays out.
// Inside texts, `…` marks a formula (monospace box) and **…** a bold term.

export type DemoName = 'neuron' | 'softmax' | 'loss' | 'gradient'

export type Block =
  | { kind: 'p'; text: string }
  | { kind: 'formula'; text: string }
  | { kind: 'list'; items: string[]; ordered?: boolean }
  | { kind: 'note'; text: string }
  | { kind: 'demo'; demo: DemoName }
  | { kind: 'glossary' }

const p = (text: string): Block => ({ kind: 'p', text })
const formula = (text: string): Block => ({ kind: 'formula', text })
const list = (...items: string[]): Block => ({ kind: 'list', items })
const steps = (...items: string[]): Block => ({ kind: 'list', items, ordered: true })
const note = (text: string): Block => ({ kind: 'note', text })
const demo = (name: DemoName): Block => ({ kind: 'demo', demo: name })

// Two no-break spaces on each side keep the arrow visibly apart from both halves.
const ARROW = '\u00a0\u00a0→\u00a0\u00a0'

export const chapterContent: Record<string, Block[]> = {
  image: [
    p(
      'Pour un ordinateur, une image n’est qu’un tableau de nombres. Chaque chiffre de MNIST est une image de `28 × 28 = 784` pixels, et chaque pixel est un nombre entier de 0 (le fond) à 255 (l’encre).',
    ),
    p(
      'Le réseau reçoit ces 784 nombres divisés par 255, donc compris entre 0 et 1, rangés les uns à la suite des autres en un seul vecteur : `x = (x₁, x₂, …, x₇₈₄)`.',
    ),
    p(
      'Tout le reste n’est que du calcul. Le réseau n’a pas d’œil et ne comprend pas les formes : il ne fait que des multiplications et des additions, dont les coefficients ont été réglés par l’entraînement.',
    ),
  ],
  neurone: [
    p(
      'Un neurone artificiel fait un calcul très simple : il multiplie chacune de ses entrées x par un poids w, additionne ces produits, ajoute un biais b, puis applique au résultat une fonction d’activation f :',
    ),
    formula(`z = w₁·x₁ + w₂·x₂ + … + wₙ·xₙ + b${ARROW}a = f(z)`),
    p(
      'Un poids positif (en bleu) excite le neurone : plus l’entrée est forte, plus la somme grandit. Un poids négatif (en orange) l’inhibe. Le biais déplace le seuil à partir duquel le neurone s’allume. Réglez-les :',
    ),
    demo('neuron'),
    note(
      'Chaque neurone de la première couche a 784 poids, un par pixel. Les cartes de poids de l’écran Entraînement ne sont rien d’autre que ces 784 poids affichés sous forme d’image 28 × 28.',
    ),
  ],
  activation: [
    p(
      'Sans fonction d’activation, empiler des couches ne servirait à rien : une somme pondérée de sommes pondérées reste une seule somme pondérée, et tout le réseau se réduirait à une seule couche. L’activation apporte la non-linéarité qui permet aux couches de se combiner.',
    ),
    list(
      '**ReLU** : `a = max(0, z)`. Elle laisse passer les valeurs positives et éteint les négatives. C’est le choix par défaut : simple, rapide à calculer, et elle apprend bien.',
      '**Sigmoïde** : `a = 1 / (1 + e^-z)`. Elle ramène toute valeur entre 0 et 1. Historique, elle apprend plus lentement, car sa pente devient presque nulle aux deux extrémités.',
    ),
    note(
      'Un neurone ReLU qui reçoit toujours une somme négative ne s’allume plus jamais : sa sortie vaut 0, son gradient aussi, et il ne peut donc plus apprendre. On dit qu’il est « mort » (voir l’expérience 4).',
    ),
  ],
  reseau: [
    p(
      'Les neurones sont rangés en couches. Chaque neurone d’une couche reçoit toutes les sorties de la couche précédente. Le réseau par défaut est le suivant :',
    ),
    formula('784 pixels → 64 neurones → 32 neurones → 10 sorties (une par chiffre)'),
    p(
      'Il compte `784 × 64 + 64 × 32 + 32 × 10 = 52 544` poids, plus 106 biais (un par neurone), soit 52 650 paramètres. Au départ, ils sont tous tirés au hasard.',
    ),
    p(
      'Personne ne dit aux couches cachées ce qu’elles doivent chercher : au fil de l’entraînement, elles inventent leurs propres détecteurs intermédiaires (un trait, une boucle, un coin), que la couche de sortie combine pour décider.',
    ),
  ],
  softmax: [
    p(
      'La dernière couche produit 10 scores bruts, un par chiffre, appelés logits. Ils peuvent être négatifs et leur somme ne vaut rien de particulier. Le softmax les transforme en probabilités : il prend l’exponentielle de chaque score, puis divise chacune par leur somme.',
    ),
    formula('pᵢ = e^zᵢ / (e^z₀ + e^z₁ + … + e^z₉)'),
    demo('softmax'),
    note(
      'Un écart de 1 entre deux scores multiplie le rapport de leurs probabilités par e ≈ 2,7 : le plus grand score l’emporte nettement, sans que les autres tombent à zéro.',
    ),
  ],
  loss: [
    p(
      'Pour apprendre, il faut d’abord mesurer l’erreur. La loss utilisée ici est l’entropie croisée (cross-entropy) : seule compte la probabilité p que le réseau donne au bon chiffre.',
    ),
    formula('loss = -ln(p)'),
    p(
      'Sûr et juste (p proche de 1), le réseau a une loss proche de 0. S’il donne une faible probabilité au bon chiffre, la loss grimpe très vite.',
    ),
    demo('loss'),
    p(
      'La loss affichée pendant l’entraînement est la moyenne sur les images vues. Un réseau aléatoire commence vers 2,3 (`-ln 0,1`, une chance sur dix) ; un réseau bien entraîné descend sous 0,1.',
    ),
  ],
  gradient: [
    p(
      'Le gradient donne, pour chaque poids, la pente de la loss : de combien elle augmenterait si l’on augmentait ce poids d’un tout petit peu. Pour faire baisser la loss, on déplace chaque poids dans le sens opposé à sa pente :',
    ),
    formula('w ← w - η · dL/dw'),
    p(
      'η (êta) est le learning rate, la taille du pas. Ci-dessous, la loss ne dépend que d’un seul poids : essayez un petit pas, un pas moyen, puis un pas plus grand que 1.',
    ),
    demo('gradient'),
    note(
      'Le vrai réseau fait exactement la même chose, mais en 52 650 dimensions à la fois : chaque poids descend sa propre pente.',
    ),
  ],
  retro: [
    p(
      'Calculer la pente de chaque poids séparément serait beaucoup trop long. La rétropropagation les obtient toutes en un seul passage à rebours, de la sortie vers l’entrée, grâce à la règle de dérivation en chaîne :',
    ),
    steps(
      'L’erreur de sortie vaut `p − y` : la probabilité donnée moins la bonne réponse (1 pour le bon chiffre, 0 pour les autres).',
      'Le gradient d’un poids est l’erreur du neurone auquel il mène × la valeur de son entrée. Un pixel éteint (`x = 0`) ne fait donc jamais bouger son poids.',
      'L’erreur d’un neurone de la couche précédente est la somme pondérée des erreurs qu’il a causées, multipliée par la pente de son activation (0 pour un neurone ReLU éteint).',
      'On recommence ainsi, couche après couche, jusqu’à la première.',
    ),
    p('L’écran Inspection montre chacun de ces produits sur une vraie image.'),
  ],
  batch: [
    list(
      '**Une image** : passe avant, calcul de la loss, rétropropagation ; les gradients sont accumulés, mais les poids ne bougent pas encore.',
      '**Un batch** (32 images par défaut) : les gradients accumulés sont moyennés, puis chaque poids est mis à jour une fois.',
      '**Une epoch** : chaque image d’entraînement est vue une fois, soit 55 000 images et 1 719 mises à jour. Puis l’ordre des images est mélangé pour l’epoch suivante.',
    ),
    p('Dans l’écran Entraînement, les boutons Étape, Image, Batch et Epoch avancent exactement de ces quantités.'),
  ],
  hyper: [
    list(
      '**Learning rate** (0,01 ici) : la taille de chaque pas.',
      '**Momentum** (0,9) : chaque correction garde 90 % de la précédente, ce qui donne de l’élan dans les directions qui se confirment et amortit les zigzags.',
      '**Taille de batch** : le nombre d’images vues avant chaque mise à jour.',
      '**Régularisation L2** : à chaque pas, chaque poids est légèrement ramené vers 0, ce qui évite les poids démesurés.',
      '**Architecture** : le nombre de couches cachées et de neurones par couche.',
    ),
    p(
      'Ces réglages ne sont pas appris : ce sont des hyperparamètres, choisis par vous avant l’entraînement. Un mauvais choix peut empêcher tout apprentissage, ou le rendre interminable.',
    ),
  ],
  jeux: [
    list(
      '**Entraînement** (55 000 images) : les seules qui modifient les poids.',
      '**Validation** (5 000 images) : évaluées à la fin de chaque epoch pour surveiller l’apprentissage, sans jamais servir à apprendre.',
      '**Test** (10 000 images) : l’examen final, sur des images que le réseau n’a jamais vues.',
    ),
    p('Réussir sur l’entraînement sans réussir sur la validation, c’est apprendre par cœur au lieu de comprendre.'),
  ],
  sur: [
    p(
      '**Sous-apprentissage** : le réseau est trop simple pour la tâche. Avec 3 neurones cachés (expérience 6), il plafonne vers 80 %, sur l’entraînement comme sur la validation.',
    ),
    p(
      '**Surapprentissage** : le réseau mémorise ses exemples au lieu d’en tirer des règles. La loss d’entraînement tend vers 0 pendant que celle de validation remonte (expérience 9).',
    ),
    p('Les remèdes au surapprentissage :'),
    list(
      'plus de données ;',
      'un réseau plus petit ;',
      'de la régularisation ;',
      'arrêter l’entraînement quand la validation ne s’améliore plus.',
    ),
  ],
  generalisation: [
    p(
      'Un réseau apprend la distribution de ses données, et rien de plus. Les chiffres de MNIST ont été écrits au stylo sur papier, puis numérisés, recadrés et centrés d’une façon bien précise.',
    ),
    p(
      'Un chiffre dessiné à la souris, plus épais, décentré ou écrit à la française (7 barré, 1 avec empattement) sort de cette distribution : le réseau peut s’y tromper, alors même qu’il réussit très bien le test.',
    ),
    p(
      'De même, un dataset déséquilibré produit un modèle biaisé : les classes rares sont mal reconnues (expérience 8).',
    ),
    note('Un modèle n’est fiable que dans son domaine d’application, celui des données qu’il a vues à l’entraînement.'),
  ],
  modele: [
    p(
      'Un modèle sauvegardé réunit l’architecture, les 52 650 nombres appris et la transformation des entrées (division par 255, images de 28 × 28), écrits dans un fichier d’extension `.qvmodel`.',
    ),
    p(
      'Recharger ce fichier redonne le même réseau, au bit près. Prédire avec lui ne modifie rien : c’est l’inférence.',
    ),
  ],
  lora: [
    p(
      'Le fine-tuning consiste à poursuivre l’entraînement d’un modèle déjà entraîné, sur de nouvelles données. Le réentraînement proposé par le laboratoire (avec vos chiffres, par exemple) ajuste tous les poids.',
    ),
    p(
      'Pour de très grands modèles, c’est coûteux. L’adaptation de rang faible (LoRA, 2021) gèle la matrice de poids W et n’apprend qu’une petite correction :',
    ),
    p('`W′ = W + B · A` avec B de taille d × r et A de taille r × k, r très petit'),
    p(
      'Pour la première couche (`64 × 784 = 50 176` poids) et un rang 4, la correction compte `4 × (64 + 784) = 3 392` paramètres, moins de 7 % de la couche.',
    ),
    note(
      'Le laboratoire n’implémente pas LoRA : ce chapitre situe simplement le fine-tuning dans la pratique actuelle.',
    ),
  ],
  glossaire: [{ kind: 'glossary' }],
}

export type Segment = { kind: 'text' | 'formula' | 'bold'; text: string }

/** Splits a text on its `formula` and **bold** marks; an unclosed mark stays plain text. */
export function inlineSegments(text: string): Segment[] {
  const segments: Segment[] = []
  const pattern = /`([^`]+)`|\*\*([^*]+)\*\*/g
  let last = 0
  for (const match of text.matchAll(pattern)) {
    const at = match.index ?? 0
    if (at > last) segments.push({ kind: 'text', text: text.slice(last, at) })
    if (match[1] !== undefined) segments.push({ kind: 'formula', text: match[1] })
    else segments.push({ kind: 'bold', text: match[2] })
    last = at + match[0].length
  }
  if (last < text.length) segments.push({ kind: 'text', text: text.slice(last) })
  return segments
}
