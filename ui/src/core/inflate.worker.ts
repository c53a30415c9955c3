// Fetches and inflates one gzip file away from the page's thread. Read by the page, the 26 MB
// body and the browser's inflater, which runs the whole stream in one turn of its thread, held
// the page for over a second.
import { inflateMoving } from './gunzip'
import { serveTask } from './workerTaskAnswer'

serveTask(inflateMoving)
