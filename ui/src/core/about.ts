import { version } from '../../package.json'

export const PRODUCT_NAME = 'Quorvane'
// package.json holds the version; the host's build refuses to start on a different one.
export const PRODUCT_VERSION = version
export const ABOUT_SENTENCE =
  'Laboratoire pédagogique de réseau de neurones : entraînement réel sur MNIST, observable en direct, puis reconnaissance de vos propres chiffres.'
export const CREDITS_LINE = `${PRODUCT_NAME} ${PRODUCT_VERSION} · conçu et développé par l’équipe Quorvane, 2026`
