// Fetches one answer and reads its whole body away from the page's thread; the body is moved
// to the page, not copied.
import { fetchBytes } from './fetchBytes'
import { serveTask } from './workerTaskAnswer'

serveTask(fetchBytes)
