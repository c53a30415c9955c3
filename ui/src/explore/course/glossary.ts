// The course glossary, in reading order (not sorted: "LoRA" follows "Loss" on purpose).

export interface GlossaryEntry {
  term: string
  definition: string
}

export const glossary: readonly GlossaryEntry[] = [
  { term: 'Activation', definition: 'Valeur de sortie d’un neurone, après la fonction d’activation.' },
  { term: 'Batch', definition: 'Groupe d’images traitées avant une mise à jour des poids (32 par défaut).' },
  {
    term: 'Biais',
    definition: 'Nombre ajouté à la somme pondérée d’un neurone : il décale son seuil de déclenchement.',
  },
  { term: 'Epoch', definition: 'Un passage complet sur toutes les images d’entraînement.' },
  {
    term: 'Gradient',
    definition: 'Pour chaque paramètre, de combien la loss varierait si on le modifiait un tout petit peu.',
  },
  {
    term: 'Hyperparamètre',
    definition: 'Réglage choisi par l’humain et non appris : learning rate, taille de batch, nombre de couches…',
  },
  { term: 'Inférence', definition: 'Utiliser un modèle entraîné pour prédire, sans rien modifier.' },
  { term: 'Learning rate (η)', definition: 'Taille du pas de chaque correction des poids.' },
  { term: 'Logit', definition: 'Score brut d’une sortie, avant le softmax.' },
  { term: 'Loss', definition: 'Nombre qui mesure l’erreur ; l’entraînement cherche à le faire baisser.' },
  {
    term: 'LoRA',
    definition: 'Low-Rank Adaptation : adapter un modèle en n’apprenant qu’une petite correction de rang faible.',
  },
  {
    term: 'Momentum',
    definition: 'Inertie des corrections : chaque pas garde une partie de la direction du précédent.',
  },
  { term: 'Paramètres', definition: 'Ensemble des poids et biais : ce que le réseau apprend.' },
  { term: 'Poids', definition: 'Force d’une connexion entre deux neurones ; positif il excite, négatif il inhibe.' },
  { term: 'ReLU', definition: 'Activation max(0, z) : laisse passer le positif, éteint le négatif.' },
  {
    term: 'Rétropropagation',
    definition: 'Calcul des gradients de tous les poids en remontant le réseau, de la sortie vers l’entrée.',
  },
  { term: 'Softmax', definition: 'Transforme les scores de sortie en probabilités positives dont la somme vaut 1.' },
  {
    term: 'Surapprentissage',
    definition: 'Le réseau apprend par cœur les exemples d’entraînement au lieu de règles générales.',
  },
  {
    term: 'Validation',
    definition: 'Images mises de côté pour surveiller l’entraînement sans jamais servir à apprendre.',
  },
]
