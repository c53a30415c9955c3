// The CPU time of Chromium's renderer main threads, as Linux counts it (/proc/<pid>/schedstat:
// nanoseconds on a CPU). Unlike a trace, reading it costs the page nothing: recording a trace
// with the timeline's categories adds work to the very thread it measures.
import { readdirSync, readFileSync } from 'node:fs'

/** Nanoseconds on a CPU of each renderer process's main thread, by process id. */
export function rendererMainThreadNs(): Map<number, number> {
  const times = new Map<number, number>()
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8')
      if (!command.includes('--type=renderer')) continue
      // A process's main thread has the process's own id.
      const [onCpu] = readFileSync(`/proc/${entry}/task/${entry}/schedstat`, 'utf8').split(' ')
      times.set(Number(entry), Number(onCpu))
    } catch {
      // The process ended between the listing and the reading.
    }
  }
  return times
}

/**
 * Milliseconds the busiest renderer main thread ran between two readings: the page's own, since
 * a spare renderer or the dev tools' idle one barely runs.
 */
export function busiestMainThreadMs(before: Map<number, number>, after: Map<number, number>): number {
  let busiest = 0
  for (const [pid, ns] of after) busiest = Math.max(busiest, ns - (before.get(pid) ?? ns))
  return busiest / 1e6
}
