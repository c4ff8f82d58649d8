// The page: the creation dialogue as a form, config.txt and result.txt read
// as the console tool reads them, the walk across workers, the lookup.
'use strict';

const calls = self.TidlistEngineCalls;
const $ = (id) => document.getElementById(id);
const LIST_KEY = 'tidlist.list';
const HEX_FIELDS = ['nazo', 'mac1', 'mac2', 'mac3', 'mac4', 'mac5', 'mac6', 'vcount',
  'timer0-frequent', 'timer0-drift', 'frame', 'gxstat'];
const TIMER0_FIELDS = ['timer0-frequent', 'timer0-drift'];

let engine = null;
let walk = null;
let list = null;  // the parameters of the list in the engine's result.txt, when known
let pool = null;  // the next walk's workers

function walkerCount() { return Math.max(1, Math.min(navigator.hardwareConcurrency || 4, 32)); }

// The console's texts without the prompt's ">", ">0x" and line ends.
function label(id) {
  return calls.text(engine, calls.TEXT[id]).replace(/\s*>(0x)?$/, '').trim();
}

function show(text) { $('console').textContent = text; }
function hint(text) { $('form-hint').textContent = text; }

// Full-width digits and letters typed with a Japanese input method count as their
// half-width forms, as at the console.
function halfWidth(text) { return text.normalize('NFKC').trim(); }

function readHex(input) {
  const text = halfWidth(input.value).replace(/^0x/i, '');
  const limit = Number(input.dataset.limit);
  const value = /^[0-9a-f]{1,8}$/i.test(text) ? parseInt(text, 16) : NaN;
  if (!(value <= limit)) {
    input.classList.add('wrong');
    throw new Error(calls.hexHint(engine, limit));
  }
  input.classList.remove('wrong');
  return value;
}

function readDecimal(input, limit, hintId) {
  const text = halfWidth(input.value);
  const value = /^[0-9]{1,9}$/.test(text) ? Number(text) : NaN;
  if (!(value <= limit)) {
    input.classList.add('wrong');
    throw new Error(calls.text(engine, calls.TEXT[hintId]));
  }
  input.classList.remove('wrong');
  return value;
}

// The dialogue's answers: the parameter words, the drift answer, seconds and No limit.
function readForm() {
  const hex = Object.fromEntries(HEX_FIELDS.map((id) => [id, readHex($(id))]));
  const base = hex.nazo;
  const words = [base, base + 0xFC, base + 0xFC, base + 0x148, base + 0x148].map((w) => w >>> 0);
  for (let i = 1; i <= 6; ++i) words.push(hex[`mac${i}`]);
  words.push(hex.vcount, hex.gxstat, hex.frame, hex['timer0-frequent'], hex['timer0-drift']);
  const limits = calls.limits(engine);
  const lower = readDecimal($('second-lower'), limits.second, 'secondsHint');
  const upper = readDecimal($('second-upper'), limits.second, 'secondsHint');
  if (lower > upper) throw new Error(calls.text(engine, calls.TEXT.secondsHint));
  const limit = readDecimal($('no-count'), limits.noCount, 'noCountHint');
  const drift = $('drift-yes').checked;
  const walkWords = words.slice();
  if (!drift) walkWords[calls.DRIFT_TIMER0] = walkWords[calls.FREQUENT_TIMER0];
  return { words, walkWords, timer0Drift: words[calls.DRIFT_TIMER0], lower, upper, limit };
}

function fillForm(words) {
  const hex = (value) => value.toString(16);
  $('nazo').value = hex(words[0]);
  for (let i = 1; i <= 6; ++i) $(`mac${i}`).value = hex(words[4 + i]);
  $('vcount').value = hex(words[11]);
  $('gxstat').value = hex(words[12]);
  $('frame').value = hex(words[13]);
  $('timer0-frequent').value = hex(words[14]);
  $('timer0-drift').value = hex(words[15]);
}

// The list's bytes are kept in IndexedDB (a few MB), its parameters in localStorage.
function openStore() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('tidlist', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('files');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function storeList(bytes, parameters) {
  try {
    const db = await openStore();
    await new Promise((resolve, reject) => {
      const tx = db.transaction('files', 'readwrite');
      tx.objectStore('files').put(bytes, 'result.txt');
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    if (parameters) localStorage.setItem(LIST_KEY, JSON.stringify(parameters));
    else localStorage.removeItem(LIST_KEY);
  } catch (error) {
    // A browser that keeps nothing (private mode) still has the list until the page closes.
  }
}

async function storedList() {
  try {
    const db = await openStore();
    const bytes = await new Promise((resolve, reject) => {
      const request = db.transaction('files').objectStore('files').get('result.txt');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    if (!bytes) return null;
    const parameters = JSON.parse(localStorage.getItem(LIST_KEY) || 'null');
    return { bytes, parameters };
  } catch (error) {
    return null;
  }
}

// Makes `bytes` the list the lookup answers from, once checked as the console checks it.
function useList(bytes, parameters, before = '') {
  const checked = calls.checkResult(engine, bytes);
  show(before + checked.message);
  if (!checked.usable) {
    $('list').hidden = true;
    list = null;
    return false;
  }
  list = parameters;
  const link = $('download');
  if (link.href) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
  $('list').hidden = false;
  $('lookup-answer').textContent = '';
  return true;
}

function readFile(file) {
  return file.arrayBuffer().then((buffer) => new Uint8Array(buffer));
}

async function takeConfig(file) {
  const read = calls.readConfig(engine, await readFile(file));
  show(read.message);
  hint('');
  if (read.outcome === 1 || read.outcome === 2) fillForm(read.words);
  for (const id of HEX_FIELDS) $(id).classList.remove('wrong');
  if (read.outcome === 2) {
    for (const id of TIMER0_FIELDS) $(id).classList.add('wrong');
    $('timer0-frequent').focus();
  }
}

async function takeResult(file) {
  const bytes = await readFile(file);
  if (useList(bytes, null)) await storeList(bytes, null);
}

// A dropped or chosen file: result.txt by its name, any other as config.txt.
function takeFile(file) {
  return /result/i.test(file.name) ? takeResult(file) : takeConfig(file);
}

function showProgress(found, visited, total, seconds) {
  $('walk-bar').value = total > 0 ? Math.round((visited / total) * 1000) : 0;
  $('walk-line').textContent = calls.progress(engine, found, visited, total, seconds);
}

async function create(event) {
  event.preventDefault();
  const clicked = performance.now();
  let parameters;
  try {
    parameters = readForm();
  } catch (error) {
    hint(error.message);
    return;
  }
  hint('');
  walk?.stop();
  $('list').hidden = true;
  $('walk').hidden = false;
  $('stop').hidden = false;
  $('create').disabled = true;
  show(calls.text(engine, calls.TEXT.creatingResult));
  showProgress(0, 0, 1, 0);
  walk = new PageWalk({
    engine, calls, workers: walkerCount(), pool,
    walkWords: parameters.walkWords, lower: parameters.lower, upper: parameters.upper,
    limit: parameters.limit, onProgress: showProgress,
  });
  const current = walk;
  try {
    const made = await current.run();
    if (current !== walk || made === null) return;
    const kept = { walkWords: parameters.walkWords, timer0Drift: parameters.timer0Drift,
      lower: parameters.lower, upper: parameters.upper, limit: parameters.limit,
      words: parameters.words, drift: $('drift-yes').checked };
    const written = '\n' + made.closing + calls.text(engine, calls.TEXT.writingFile) + '\n'
      + calls.text(engine, calls.TEXT.createdResult) + '\n';
    $('stop').hidden = true;
    useList(made.bytes, kept, written);
    // From the click to the list shown: the walk, the merge and result.txt.
    document.body.dataset.walkSeconds = String((performance.now() - clicked) / 1000);
    await storeList(made.bytes, kept);
  } catch (error) {
    show(String(error.message || error));
  } finally {
    if (current === walk) {
      $('create').disabled = false;
      walk = null;
    }
  }
}

function stop() {
  if (!walk) return;
  walk.stop();
  walk = null;
  $('walk').hidden = true;
  $('create').disabled = false;
  list = null;
  $('list').hidden = true;
  show('');
}

function lookup(event) {
  event.preventDefault();
  const input = $('lookup-id');
  const text = halfWidth(input.value);
  if (!/^[0-9]{1,9}$/.test(text) || Number(text) > 65535) {
    $('lookup-answer').textContent = calls.text(engine, calls.TEXT.lookupHint);
    return;
  }
  $('lookup-answer').textContent = calls.lookup(engine, Number(text), list);
}

async function start() {
  const choice = self.TidlistEngineChoice;
  await choice.load();
  const module = await choice.compile();
  engine = await createTidlistEngine(choice.withModule(module));
  pool = new WalkerPool(walkerCount(), module);
  $('about').textContent = calls.text(engine, calls.TEXT.about);
  for (const element of document.querySelectorAll('[data-text]')) {
    const id = element.dataset.text;
    element.textContent = id.startsWith('promptMac')
      ? calls.text(engine, calls.TEXT.promptMac1 + Number(id.slice(9)) - 1)
        .replace(/\s*>(0x)?$/, '')
      : label(id);
  }
  // The walk's workers start once the form is used, so that the walk begins with
  // their engines ready; a page only looked at starts none.
  $('parameters').addEventListener('focusin', () => pool.warm());
  $('parameters').addEventListener('submit', create);
  $('stop').addEventListener('click', stop);
  $('lookup').addEventListener('submit', lookup);
  $('config-file').addEventListener('change', (e) => e.target.files[0] && takeConfig(e.target.files[0]));
  $('result-file').addEventListener('change', (e) => e.target.files[0] && takeResult(e.target.files[0]));
  const zone = document.body;
  zone.addEventListener('dragover', (e) => { e.preventDefault(); $('drop-zone').classList.add('over'); });
  zone.addEventListener('dragleave', () => $('drop-zone').classList.remove('over'));
  zone.addEventListener('drop', (e) => {
    e.preventDefault();
    $('drop-zone').classList.remove('over');
    for (const file of e.dataTransfer.files) takeFile(file);
  });
  const kept = await storedList();
  if (kept) {
    if (kept.parameters?.words) {
      fillForm(kept.parameters.words);
      $('second-lower').value = kept.parameters.lower;
      $('second-upper').value = kept.parameters.upper;
      $('no-count').value = kept.parameters.limit;
      $(kept.parameters.drift === false ? 'drift-no' : 'drift-yes').checked = true;
    }
    useList(kept.bytes, kept.parameters);
  }
  document.body.dataset.ready = 'true';
}

start();
