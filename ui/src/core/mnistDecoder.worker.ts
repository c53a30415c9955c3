// Checks and decodes the MNIST files away from the page's thread: reading 55 MB of labels and
// images and copying them for the engine would otherwise hold the page for hundreds of
// milliseconds. Everything it hands back is moved, never copied.
import { decodeMnistMoving } from './mnistDecode'
import { serveTask } from './workerTaskAnswer'

serveTask(decodeMnistMoving)
