// The injected bridge script, run against a fake window and fetch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const source = readFileSync(new URL('./bridge.js', import.meta.url), 'utf8');

// Loads a fresh bridge. `answer(request)` returns the Response for each request.
function loadBridge(answer) {
  const window = {};
  const requests = [];
  const thrown = [];
  const fetch = async (url, init) => {
    const request = { url, ...init };
    requests.push(request);
    return answer(request);
  };
  // Listener errors are rethrown on a timer; keep them instead of crashing the runner.
  const setTimeout = (fn, ms) => (ms === undefined ? (() => { try { fn(); } catch (e) { thrown.push(e); } })() : globalThis.setTimeout(fn, ms));
  new Function('window', 'fetch', 'setTimeout', 'clearTimeout', source)(window, fetch, setTimeout, clearTimeout);
  return { bridge: window.__QUORVANE_BRIDGE__, window, requests, thrown };
}

const json = (value, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json; charset=utf-8' } });

test('named arguments go as JSON to the command endpoint and the parsed result comes back', async () => {
  const { bridge, requests } = loadBridge(() => json({ ready: false }));
  assert.deepEqual(await bridge.invoke('mnist_read', { key: 'train-images' }), { ready: false });
  assert.equal(requests[0].url, 'quorvane://localhost/ipc/mnist_read');
  assert.equal(requests[0].method, 'POST');
  assert.equal(requests[0].headers['Content-Type'], 'application/json');
  assert.equal(requests[0].body, '{"key":"train-images"}');

  await bridge.invoke('data_location');
  assert.equal(requests[1].body, '{}');
});

test('"nothing" resolves to null', async () => {
  const { bridge } = loadBridge(() => json(null));
  assert.equal(await bridge.invoke('model_delete', { id: 'x' }), null);
});

test('raw bytes go as the body, exactly the viewed range, and raw bytes come back as an ArrayBuffer', async () => {
  const { bridge, requests } = loadBridge(() =>
    new Response(new Uint8Array([9, 8, 7]), { headers: { 'Content-Type': 'application/octet-stream' } }));
  const whole = new Uint8Array([0, 1, 2, 3, 4, 5]);
  const result = await bridge.invoke('model_save', whole.subarray(2, 5));
  assert.equal(requests[0].headers['Content-Type'], 'application/octet-stream');
  assert.deepEqual([...requests[0].body], [2, 3, 4]);
  assert.ok(result instanceof ArrayBuffer);
  assert.deepEqual([...new Uint8Array(result)], [9, 8, 7]);

  await bridge.invoke('model_save', new Uint8Array([1, 2]).buffer);
  assert.deepEqual([...requests[1].body], [1, 2]);
});

test('a call can be fetched by the caller’s own fetch, with the same request and the same reading', async () => {
  const { bridge, requests } = loadBridge(() => json(null));
  const fetched = [];
  const fetchWith = async (url, init) => {
    fetched.push({ url, ...init });
    return new Response(new Uint8Array([5, 6]), { headers: { 'Content-Type': 'application/octet-stream' } });
  };
  const result = await bridge.invoke('mnist_read', { key: 'test-labels' }, fetchWith);
  assert.deepEqual([...new Uint8Array(result)], [5, 6]);
  assert.equal(requests.length, 0);
  assert.equal(fetched[0].url, 'quorvane://localhost/ipc/mnist_read');
  assert.equal(fetched[0].body, '{"key":"test-labels"}');
});

test('a failure rejects with the host text as a plain string', async () => {
  const { bridge } = loadBridge(() =>
    new Response('commande inconnue : nope', { status: 400, headers: { 'Content-Type': 'text/plain; charset=utf-8' } }));
  await assert.rejects(bridge.invoke('nope'), (error) => error === 'commande inconnue : nope');
});

test('an unreachable bridge rejects with a text too', async () => {
  const { bridge } = loadBridge(() => { throw new TypeError('Load failed'); });
  await assert.rejects(bridge.invoke('data_location'), (error) =>
    typeof error === 'string' && error === 'pont de commandes injoignable : Load failed');
});

test('channel messages reach the listener one at a time in the host order, and the call settles after the end marker', async () => {
  let answerReady;
  const answered = new Promise((resolve) => { answerReady = resolve; });
  const { bridge } = loadBridge(async () => { await answered; return json({ ready: true }); });
  const seen = [];
  const onEvent = bridge.channel((message) => seen.push(message));
  const id = onEvent.__quorvaneChannel;

  let settled = false;
  const call = bridge.invoke('mnist_download', { onEvent }).then((value) => { settled = true; return value; });
  bridge.deliver(id, 1, 'second', false);
  assert.deepEqual(seen, []);
  bridge.deliver(id, 0, 'first', false);
  bridge.deliver(id, 2, 'third', false);
  assert.deepEqual(seen, ['first', 'second', 'third']);

  answerReady();
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(settled, false, 'must wait for the end marker');
  bridge.deliver(id, 3, null, true);
  assert.deepEqual(await call, { ready: true });

  // Released: late or repeated messages are ignored.
  bridge.deliver(id, 3, 'late', false);
  assert.deepEqual(seen, ['first', 'second', 'third']);
});

test('at the end marker, messages waiting behind a dropped one are handed on in order', () => {
  const { bridge } = loadBridge(() => json(null));
  const seen = [];
  const id = bridge.channel((message) => seen.push(message)).__quorvaneChannel;
  bridge.deliver(id, 0, 'a', false);
  bridge.deliver(id, 3, 'd', false);
  bridge.deliver(id, 2, 'c', false);
  assert.deepEqual(seen, ['a']);
  bridge.deliver(id, 4, null, true);
  assert.deepEqual(seen, ['a', 'c', 'd']);
});

test('a throwing listener does not stop the messages after it', () => {
  const { bridge, thrown } = loadBridge(() => json(null));
  const seen = [];
  const id = bridge.channel((message) => {
    seen.push(message);
    if (message === 1) throw new Error('listener fault');
  }).__quorvaneChannel;
  [0, 1, 2].forEach((index) => bridge.deliver(id, index, index, false));
  assert.deepEqual(seen, [0, 1, 2]);
  assert.equal(thrown.length, 1);
});

test('the bridge cannot be replaced by page code', () => {
  const { bridge, window } = loadBridge(() => json(null));
  assert.throws(() => { 'use strict'; window.__QUORVANE_BRIDGE__ = {}; }, TypeError);
  assert.equal(window.__QUORVANE_BRIDGE__, bridge);
  assert.ok(Object.isFrozen(bridge));
});
