export const PRODUCT_NAME = 'Quorvane'
export const PRODUCT_VERSION = '0.1.0'
export const ABOUT_SENTENCE =
  'Laboratoire pédagogique de réseau de neurones : entraînement réel sur MNIST, observable en direct, puis reconnaissance de vos propres chiffres.'
export const CREDITS_LINE = 'Quorvane 0.1.0 · conçu et développé par l’équipe Quorvane, 2026'
