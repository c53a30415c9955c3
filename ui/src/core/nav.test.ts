import { describe, expect, it } from 'vitest'
import { inspectTestImage, navigate, navState, VIEWS } from './nav'

describe('navigation', () => {
  it('starts on the data view with the eight views in side-bar order', () => {
    expect(navState).toEqual({ view: 'donnees', inspectTest: null, handOver: null })
    expect(VIEWS.map((v) => v.id)).toEqual([
      'cours',
      'donnees',
      'entrainement',
      'inspection',
      'historique',
      'experience',
      'mes-chiffres',
      'experiences',
    ])
  })

  it('hands a test image to the inspection view and shows it', () => {
    navigate('historique')
    inspectTestImage(42)
    expect(navState).toEqual({ view: 'inspection', inspectTest: 42, handOver: { anchor: 'answer' } })
  })

  it('makes each hand-over a new one, and a plain navigation opens the view at its top', () => {
    navigate('experiences', 'experience-6')
    const first = navState.handOver
    navigate('experiences', 'experience-6')
    expect(navState.handOver).toEqual(first)
    expect(navState.handOver).not.toBe(first)
    navigate('cours')
    expect(navState.handOver).toBeNull()
  })
})
