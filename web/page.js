// The page: the creation dialogue as a form, config.txt and result.txt read
// as the console tool reads them, the walk across workers, the lookups, the
// boot timer; kept in the browser, and offline once visited (sw.js).
'use strict';

const calls = self.TidlistEngineCalls;
const bootTimer = self.TidlistBootTimer;
const $ = (id) => document.getElementById(id);
const LIST_KEY = 'tidlist.list';
const FORM_KEY = 'tidlist.form';
const FIND_KEY = 'tidlist.find';  // the search's fields as typed
const LEAD_KEY = 'tidlist.lead.';  // + the console's MAC address
// Reported as about a second; a starting value the player corrects.
const DEFAULT_LEAD_MS = 1000;
const DECIMAL_FIELDS = ['second-lower', 'second-upper', 'no-count'];

// What each hexadecimal field is and where it comes from.
const FIELD_HELP = {
  nazo: 'ゲームのバージョンと言語で決まる値です。残りの4つはこの値から決まります。',
  mac1: '本体のマックアドレスを2けたずつ、6つに分けて入れます。',
  vcount: '本体ごとの値です。シード検索ツールで範囲を試して見つけます。外れたときはこの値かTimer0がずれていることが多いです。',
  'timer0-frequent': '起動のたびに本体が取る値のうち、いちばんよく出るものです。シード検索ツールで見つけます。',
  'timer0-drift': 'ときどき出る、よく出る値の隣の値です。',
  frame: '本体ごとの値です(config.txtにあります)。',
  gxstat: '本体ごとの値です(config.txtにあります)。',
};

const FAULTS = {
  file: 'このページはファイルとして開くと動きません(計算エンジンを読み込めません)。\n'
    + 'ソースからなら make web-serve で配信し、表示されるアドレス(http://127.0.0.1:8000/)を開いてください。'
    + '公開されているページなら、そのアドレスから開いてください。',
  engine: '計算エンジンを読み込めませんでした。ネットワークにつないでから、ページを再読み込みしてください。'
    + '(一度最後まで開いたページは、次からネットワークがなくても開けます。)',
  worker: '一覧を作る計算用のワーカーを読み込めませんでした。ネットワークにつないでから、'
    + 'ページを再読み込みしてもう一度作ってください。',
  findWorker: '候補を探す計算用のワーカーを読み込めませんでした。ネットワークにつないでから、'
    + 'ページを再読み込みしてもう一度探してください。',
};

let engine = null;
let form = null;  // the engine's form: calls.form()
let walk = null;
let list = null;  // the parameters of the list in the engine's result.txt, when known
let pool = null;  // the next walk's workers
let timer = null;
let timerEntry = null;  // { tid, line, when } of the timer's line
let wakeLock = null;
let audio = null;

function walkerCount() { return Math.max(1, Math.min(navigator.hardwareConcurrency || 4, 32)); }

function fault(text) {
  $('fault').textContent = text;
  $('fault').hidden = !text;
}

// The console's texts without the prompt's ">", ">0x" and line ends.
function prompt(text) { return text.replace(/\s*>(0x)?\s*$/, '').trim(); }
function label(name) { return prompt(calls.text(engine, name)); }

function show(text) { $('console').textContent = text; }

// Full-width digits and letters typed with a Japanese input method count as their
// half-width forms, as at the console.
function halfWidth(text) { return text.normalize('NFKC').trim(); }

// The field's problem shown at it (or none): aria-invalid and its message.
function mark(input, message) {
  const error = $(`${input.id}-error`);
  input.setAttribute('aria-invalid', message ? 'true' : 'false');
  error.textContent = message || '';
  error.hidden = !message;
}

function readHex(input, limit) {
  const text = halfWidth(input.value).replace(/^0x/i, '');
  const value = /^[0-9a-f]{1,8}$/i.test(text) ? parseInt(text, 16) : NaN;
  return value <= limit ? value : null;
}

function readDecimal(input, limit) {
  const text = halfWidth(input.value);
  const value = /^[0-9]{1,9}$/.test(text) ? Number(text) : NaN;
  return value <= limit ? value : null;
}

// The dialogue's answers, every field checked at once: the parameter words, the
// drift answer, the seconds and the No limit; null when a field is wrong, each
// wrong field marked with the console's hint for it.
function readForm() {
  const wrong = [];
  const check = fieldCheck(wrong);
  const values = form.fields.map((field) => check($(field.name), readHex($(field.name), field.limit),
    calls.hexHint(engine, field.limit)));
  const limits = calls.limits(engine);
  const secondsHint = calls.text(engine, 'secondsHint');
  const lower = check($('second-lower'), readDecimal($('second-lower'), limits.second), secondsHint);
  let upper = check($('second-upper'), readDecimal($('second-upper'), limits.second), secondsHint);
  if (lower !== null && upper !== null && lower > upper) {
    mark($('second-lower'), secondsHint);
    upper = check($('second-upper'), null, secondsHint);
    wrong.unshift($('second-lower'));
  }
  const limit = check($('no-count'), readDecimal($('no-count'), limits.noCount), calls.text(engine, 'noCountHint'));
  summarize(wrong, $('form-summary'));
  if (wrong.length > 0) return null;
  const drift = $('drift-yes').checked;
  const { words, walkWords } = calls.formWords(engine, values, drift);
  return { words, walkWords, timer0Drift: words[form.driftTimer0], lower, upper, limit, drift };
}

function fieldName(input) {
  return document.querySelector(`label[for="${input.id}"]`)?.textContent || input.id;
}

// Checks a field: marks it with `message` when its value is null, and keeps it in `wrong`.
function fieldCheck(wrong) {
  return (input, value, message) => {
    mark(input, value === null ? message : '');
    if (value === null) wrong.push(input);
    return value;
  };
}

// The wrong fields named in `box` (none: emptied), and the focus on the first of them.
function summarize(wrong, box) {
  const names = [...new Set(wrong)].sort((a, b) =>
    (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1)).map(fieldName);
  box.textContent = names.length === 0 ? ''
    : `入力を直してください(${names.length}か所): ${names.join('、')}`;
  if (wrong.length > 0) {
    const first = wrong.reduce((a, b) =>
      (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? a : b));
    first.focus();
  }
}

// The form's hexadecimal fields, as the engine lists them.
function buildHexFields() {
  const box = $('hex-fields');
  for (const field of form.fields) {
    const row = document.createElement('div');
    row.className = 'field';
    const help = FIELD_HELP[field.name] ?? (field.name.startsWith('mac') ? '' : null);
    const describedBy = [help ? `${field.name}-help` : '', `${field.name}-error`].filter(Boolean);
    row.innerHTML = `<label for="${field.name}"></label>`
      + '<div class="hex"><span class="prefix" aria-hidden="true">0x</span>'
      + `<input id="${field.name}" autocapitalize="characters" autocorrect="off" spellcheck="false"`
      + ` inputmode="text" enterkeyhint="next" maxlength="10" aria-describedby="${describedBy.join(' ')}"></div>`
      + (help ? `<p id="${field.name}-help" class="help"></p>` : '')
      + `<p id="${field.name}-error" class="error" hidden></p>`;
    row.querySelector('label').textContent = prompt(calls.textById(engine, field.prompt));
    if (help) row.querySelector('.help').textContent = help;
    box.append(row);
  }
}

function fillForm(words) {
  for (const field of form.fields) {
    const value = field.word === 0 ? words[0] : words[field.word];
    $(field.name).value = value.toString(16);
  }
}

// The typed answers, kept as typed.
function formAnswers() {
  const answers = {};
  for (const field of form.fields) answers[field.name] = $(field.name).value;
  for (const id of DECIMAL_FIELDS) answers[id] = $(id).value;
  answers.drift = $('drift-yes').checked ? 'Y' : 'N';
  return answers;
}

function setAnswers(answers) {
  for (const [id, value] of Object.entries(answers)) {
    if (id === 'drift') $(value === 'N' ? 'drift-no' : 'drift-yes').checked = true;
    else if ($(id) && typeof value === 'string' && $(id).closest('#parameters')) $(id).value = value;
  }
}

function keepAnswers() {
  try {
    localStorage.setItem(FORM_KEY, JSON.stringify(formAnswers()));
  } catch (error) {
    // A browser that keeps nothing (private mode): the answers stay until the page closes.
  }
  showShareLink();
}

function showShareLink() {
  const on = $('share-on').checked;
  $('share-box').hidden = !on;
  if (!on) return;
  const link = new URL(location.href);
  link.hash = new URLSearchParams(formAnswers()).toString();
  $('share-link').value = link.href;
}

// The search's fields, kept as typed as the form's are (not in the link).
function keepFindFields() {
  const fields = Object.fromEntries([...$('find-form').querySelectorAll('input')]
    .map((input) => [input.id, input.value]));
  try {
    localStorage.setItem(FIND_KEY, JSON.stringify(fields));
  } catch (error) {
    // Kept until the page closes.
  }
}

function restoreFindFields() {
  let fields = null;
  try {
    fields = JSON.parse(localStorage.getItem(FIND_KEY) || 'null');
  } catch (error) {
    return;
  }
  for (const [id, value] of Object.entries(fields ?? {})) {
    if ($(id)?.closest('#find-form') && typeof value === 'string') $(id).value = value;
  }
}

// The answers a shared link carries, or null.
function linkedAnswers() {
  if (location.hash.length < 2) return null;
  const params = new URLSearchParams(location.hash.slice(1));
  const answers = Object.fromEntries(params);
  return Object.keys(answers).length > 0 ? answers : null;
}

function storedAnswers() {
  try {
    return JSON.parse(localStorage.getItem(FORM_KEY) || 'null');
  } catch (error) {
    return null;
  }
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

function downloadLink(link, blob) {
  if (link.href) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(blob);
}

// Makes `bytes` the list the lookups answer from, once checked as the console checks it.
function useList(bytes, parameters, before = '') {
  const checked = calls.checkResult(engine, bytes);
  show(before + checked.message);
  $('lookup-result').hidden = true;
  $('several-result').hidden = true;
  if (!checked.usable) {
    $('list').hidden = true;
    list = null;
    return false;
  }
  list = parameters;
  downloadLink($('download'), new Blob([bytes], { type: 'text/plain' }));
  $('list').hidden = false;
  return true;
}

function readFile(file) {
  return file.arrayBuffer().then((buffer) => new Uint8Array(buffer));
}

async function takeConfig(file) {
  $('config-file-name').textContent = file.name;
  const read = calls.readConfig(engine, await readFile(file));
  show(read.message);
  $('form-summary').textContent = '';
  for (const field of form.fields) mark($(field.name), '');
  if (read.outcome === 1 || read.outcome === 2) fillForm(read.words);
  if (read.outcome === 2) {
    const timer0Fields = [form.frequentTimer0, form.driftTimer0]
      .map((word) => $(form.fields.find((field) => field.word === word).name));
    for (const input of timer0Fields) mark(input, 'config.txtのこの値は使えません。入力し直してください');
    timer0Fields[0].focus();
  }
  keepAnswers();
}

async function takeResult(file) {
  $('result-file-name').textContent = file.name;
  const bytes = await readFile(file);
  if (useList(bytes, null)) await storeList(bytes, null);
}

// A dropped or chosen file: result.txt by its name, any other as config.txt.
function takeFile(file) {
  return /result/i.test(file.name) ? takeResult(file) : takeConfig(file);
}

function showProgress(found, visited, total, seconds, done = false) {
  $('walk-bar').value = done ? 1000 : total > 0 ? Math.round((visited / total) * 1000) : 0;
  $('walk-line').textContent = done ? calls.finalProgress(engine, found, visited, seconds)
    : calls.progress(engine, found, visited, total, seconds);
  $('walk-title').textContent = done ? '一覧ができました' : '一覧を作成中';
}

async function create(event) {
  event.preventDefault();
  const clicked = performance.now();
  const parameters = readForm();
  if (!parameters) return;
  walk?.stop();
  fault('');
  $('list').hidden = true;
  $('walk').hidden = false;
  $('stop').hidden = false;
  $('create').disabled = true;
  show(calls.text(engine, 'creatingResult'));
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
      words: parameters.words, drift: parameters.drift };
    const written = '\n' + made.closing + calls.text(engine, 'writingFile') + '\n'
      + calls.text(engine, 'createdResult') + '\n';
    $('stop').hidden = true;
    useList(made.bytes, kept, written);
    // From the click to the list shown: the walk, the merge and result.txt.
    document.body.dataset.walkSeconds = String((performance.now() - clicked) / 1000);
    await storeList(made.bytes, kept);
  } catch (error) {
    $('walk').hidden = true;
    if (error.workerFault) fault(FAULTS.worker);
    else show(String(error.message || error));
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

// The IDs typed in `input`, or null when one is not an ID (the field marked, and
// focused unless `focus` is false).
function readIds(input, focus = true) {
  const parts = halfWidth(input.value).split(/[\s,、，]+/).filter(Boolean);
  const ok = parts.length > 0 && parts.every((part) => /^[0-9]{1,5}$/.test(part) && Number(part) <= 65535);
  mark(input, ok ? '' : calls.text(engine, 'lookupHint'));
  if (!ok) {
    if (focus) input.focus();
    return null;
  }
  return parts.map(Number);
}

// The lookup of `tid`: the console's answer (its line and the drift marker), and
// the entry's date-time for the timer.
function answer(tid) {
  const text = calls.lookup(engine, tid, list);
  const [line, marker = ''] = text.split('\n');
  return { tid, text, line, marker, when: calls.entry(engine, tid) };
}

let lookedUp = null;

function lookup(event) {
  event.preventDefault();
  const ids = readIds($('lookup-id'));
  if (!ids) return;
  lookedUp = answer(ids[0]);
  $('lookup-answer').textContent = lookedUp.text;
  $('lookup-timer').hidden = !lookedUp.when;
  $('lookup-result').hidden = false;
}

function csvField(value) {
  const text = String(value);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

const CSV_HEADER = ['ID', '結果', '年', '月', '日', '時', '分', '秒', 'いいえの回数', 'タイマーずれ'];

function lookupSeveral(event) {
  event.preventDefault();
  const ids = readIds($('several-ids'));
  if (!ids) return;
  const answers = [...new Set(ids)].map(answer);
  const body = $('several-table').tBodies[0];
  body.replaceChildren();
  const rows = [CSV_HEADER];
  for (const found of answers) {
    const row = body.insertRow();
    row.insertCell().textContent = String(found.tid);
    const cell = row.insertCell();
    cell.className = 'line';
    cell.textContent = found.line.slice(found.line.indexOf(',') + 1).trim();
    if (found.marker) {
      const marker = document.createElement('span');
      marker.className = 'marker';
      marker.textContent = found.marker;
      cell.append(marker);
    }
    const actions = row.insertCell();
    actions.className = 'do';
    const copy = document.createElement('button');
    copy.type = 'button';
    copy.className = 'copy';
    copy.textContent = 'コピー';
    copy.setAttribute('aria-label', `ID ${found.tid}の行をコピー`);
    copy.addEventListener('click', () => copyText(found.text, copy));
    actions.append(copy);
    if (found.when) {
      const start = document.createElement('button');
      start.type = 'button';
      start.textContent = 'タイマー';
      start.setAttribute('aria-label', `ID ${found.tid}のタイマー`);
      start.addEventListener('click', () => openTimer(found));
      actions.append(' ', start);
    }
    const w = found.when;
    rows.push([found.tid, found.line, ...(w ? [2000 + w.year, w.month, w.day, w.hour, w.minute,
      w.second, w.noCount] : ['', '', '', '', '', '', '']), found.marker]);
  }
  // With a byte order mark, so that spreadsheets read it as UTF-8.
  const csv = '\ufeff' + rows.map((row) => row.map(csvField).join(',')).join('\r\n') + '\r\n';
  downloadLink($('several-csv'), new Blob([csv], { type: 'text/csv' }));
  $('several-result').hidden = false;
}

// Copies `text`; the button says so for a moment.
async function copyText(text, button) {
  let done = false;
  try {
    await navigator.clipboard.writeText(text);
    done = true;
  } catch (error) {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.className = 'visually-hidden';
    document.body.append(area);
    area.select();
    done = document.execCommand('copy');
    area.remove();
  }
  const before = button.dataset.label ?? button.textContent;
  button.dataset.label = before;
  button.textContent = done ? 'コピーしました' : 'コピーできませんでした';
  setTimeout(() => { button.textContent = before; }, 1500);
}

// The boot timer.

function consoleKey() {
  const mac = form.fields.filter((field) => field.name.startsWith('mac'))
    .map((field) => halfWidth($(field.name).value).toLowerCase().padStart(2, '0')).join('-');
  return LEAD_KEY + mac;
}

// The lead kept for the console and the misses averaged into it (0: the reported
// lead or one set by hand), as the console tool's timing.txt keeps them. A lead kept
// alone, as the page kept it before it counted misses, counts none.
function storedCalibration() {
  const reported = { leadMs: DEFAULT_LEAD_MS, misses: 0 };
  try {
    const kept = JSON.parse(localStorage.getItem(consoleKey()));
    if (Number.isInteger(kept)) return { leadMs: kept, misses: 0 };
    if (Number.isInteger(kept?.leadMs)) {
      return { leadMs: kept.leadMs, misses: Number.isInteger(kept.misses) && kept.misses > 0 ? kept.misses : 0 };
    }
  } catch (error) {
    // Nothing kept, or not readable: the reported lead.
  }
  return reported;
}

function storedLead() { return storedCalibration().leadMs; }

function keepCalibration(calibration) {
  try {
    localStorage.setItem(consoleKey(), JSON.stringify(calibration));
  } catch (error) {
    // Kept until the page closes.
  }
  showLeadSource(calibration);
}

const signed = (ms) => (ms >= 0 ? `+${ms}` : String(ms));

function showLeadSource(calibration) {
  $('lead-source').textContent = calibration.misses > 0
    ? `いまのずらし時間${signed(calibration.leadMs)}msは、外れ${calibration.misses}回の平均です。`
    : 'いまのずらし時間は、外れからはまだ直していない値です(未調整)。';
}

// The lead typed, or null (the field marked): within the console's calibration's bounds.
function readLead() {
  const text = halfWidth($('lead').value).replace(/^[−ー－]/, '-');
  const most = calls.maxLeadMs(engine);
  const ok = /^[-+]?[0-9]{1,5}$/.test(text) && Math.abs(Number(text)) <= most;
  mark($('lead'), ok ? '' : `-${most}から${most}までの半角の数(ミリ秒)で入力してください`);
  return ok ? Number(text) : null;
}

// A lead typed by hand replaces the mean of the misses: the next miss measures anew.
function keepLead() {
  const lead = readLead();
  if (lead === null) return;
  const kept = storedCalibration();
  keepCalibration({ leadMs: lead, misses: lead === kept.leadMs ? kept.misses : 0 });
  planTimer();
}

const pad = (value) => String(value).padStart(2, '0');

function planTimer() {
  if (!timerEntry || timer) return null;
  const lead = readLead();
  const when = timerEntry.when;
  $('timer-target').textContent = `ID ${timerEntry.tid}: ${timerEntry.line.slice(timerEntry.line.indexOf(',') + 1).trim()}`
    + (timerEntry.keys ? `  キー:${timerEntry.keys}(押したまま起動)` : '');
  if (lead === null) {
    $('timer-clock').textContent = '';
    $('timer-start').disabled = true;
    return null;
  }
  const plan = bootTimer.planBoot(when, lead);
  if (plan.error) {
    $('timer-clock').textContent = 'この日時は、時計を合わせてからでは間に合いません(2000年1月1日より前に合わせることになります)。ほかのIDか日時を選んでください。';
    $('timer-start').disabled = true;
    return null;
  }
  const c = plan.clock;
  $('timer-clock').textContent = `本体の時計を ${c.year}年${c.month}月${c.day}日 ${pad(c.hour)}時${pad(c.minute)}分 に合わせ、`
    + `決定を押すのと同時に下のボタンを押してください。${(plan.countdownMs / 1000).toFixed(1)}秒後にゲームを始めます。`;
  $('timer-start').disabled = false;
  $('timer-count').textContent = (plan.countdownMs / 1000).toFixed(1);
  return plan;
}

function openTimer(found) {
  if (timer) return;
  timerEntry = found;
  const calibration = storedCalibration();
  $('lead').value = String(calibration.leadMs);
  showLeadSource(calibration);
  $('miss-answer').textContent = '';
  $('miss-lead').textContent = '';
  $('timer').hidden = false;
  $('timer-status').textContent = '';
  $('timer-count').className = 'count';
  planTimer();
  $('timer').scrollIntoView({ block: 'start' });
  $('lead').focus({ preventScroll: true });
}

function playBeep(last) {
  if (!$('timer-sound').checked || !audio) return;
  const oscillator = audio.createOscillator();
  const gain = audio.createGain();
  oscillator.frequency.value = last ? 1320 : 880;
  gain.gain.value = 0.3;
  oscillator.connect(gain).connect(audio.destination);
  const at = audio.currentTime;
  oscillator.start(at);
  oscillator.stop(at + (last ? 0.4 : 0.12));
}

async function keepAwake() {
  try {
    wakeLock = await navigator.wakeLock?.request('screen');
    return Boolean(wakeLock);
  } catch (error) {
    return false;
  }
}

function releaseAwake() {
  wakeLock?.release().catch(() => {});
  wakeLock = null;
}

function startTimer() {
  const plan = planTimer();
  if (!plan) return;
  if ($('timer-sound').checked) {
    // Made and resumed on the press itself, as browsers allow sound only after one.
    try {
      audio ??= new AudioContext();
      audio.resume();
    } catch (error) {
      audio = null;
    }
  }
  $('timer-start').hidden = true;
  $('timer-cancel').hidden = false;
  for (const element of document.querySelectorAll('#lead, [data-lead-step], #lead-sign')) element.disabled = true;
  const count = $('timer-count');
  count.className = 'count';
  // The count in sight, with the button that ends it.
  $('timer-cancel').scrollIntoView({ block: 'start' });
  $('timer-status').textContent = 'カウント中。0になったらゲームを始めてください。';
  keepAwake().then((kept) => {
    if (!kept && timer) $('timer-status').textContent += '(このブラウザでは画面を点けたままにできません。画面が消えないようにしてください。)';
  });
  let beeps = 0;
  timer = new bootTimer.BootTimer(
    { now: () => performance.now(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout },
    plan.countdownMs, {
      tick(left) { count.textContent = (Math.ceil(left / 100) / 10).toFixed(1); },
      beep(beep) {
        document.body.dataset.timerBeeps = String(++beeps);
        count.classList.add('beep');
        playBeep(beep.last);
      },
      end() {
        count.className = 'count ended';
        count.textContent = 'スタート!';
        $('timer-status').textContent = 'いまゲームを始めてください。IDが違ったら、当たった秒からずらし時間を直してもう一度。';
        document.body.dataset.timerEnded = String(performance.now());
        finishTimer();
      },
    });
  document.body.dataset.timerStarted = String(performance.now());
}

function finishTimer() {
  timer = null;
  releaseAwake();
  $('timer-start').hidden = false;
  $('timer-cancel').hidden = true;
  for (const element of document.querySelectorAll('#lead, [data-lead-step], #lead-sign')) element.disabled = false;
}

function cancelTimer() {
  timer?.cancel();
  finishTimer();
  $('timer-status').textContent = 'やめました。';
  planTimer();
}

function stepLead(event) {
  const step = event.target.dataset.leadStep;
  const lead = readLead() ?? storedLead();
  $('lead').value = String(event.target.id === 'lead-sign' ? -lead : lead + Number(step));
  keepLead();
}

// Said beside a search or a diagnosis while the form's parameters are wrong.
const FIX_PARAMETERS = '上の「一覧を作る」の本体のパラメータを直してください。';

// The search of every entry for chosen IDs (tidlist find).

let find = null;  // the running search

// A field's number from `low` to `high`, or null (the field marked with `hint`).
function readNumberField(input, low, high, hint) {
  const text = halfWidth(input.value);
  const value = /^[0-9]{1,7}$/.test(text) ? Number(text) : NaN;
  const ok = value >= low && value <= high;
  mark(input, ok ? '' : hint);
  return ok ? value : null;
}

// "c79,c7a" or "c78-c7b" (pieces joined by ','), each value once, as the console
// tool's --timer0 takes them; empty: `values`. Null for anything else.
function readTimer0Values(text, values) {
  if (text === '') return values;
  const found = [];
  for (const piece of text.split(',')) {
    const ends = piece.split('-').map((end) => end.trim().replace(/^0x/i, ''));
    if (ends.length > 2 || !ends.every((end) => /^[0-9a-f]{1,4}$/i.test(end))) return null;
    const [low, high = low] = ends.map((end) => parseInt(end, 16));
    if (low > high || high - low >= 16) return null;
    for (let t = low; t <= high; ++t) if (!found.includes(t)) found.push(t);
  }
  return found.length > 0 && found.length <= 16 ? found : null;
}

// "2079-04-25" as a day ({ year (two digits), month, day }), or a year alone: its
// first day, or its last with `last`.
function readDay(text, last) {
  const year = text.match(/^(20\d\d)$/);
  if (year) return { year: Number(year[1]) - 2000, month: last ? 12 : 1, day: last ? 31 : 1 };
  const named = text.match(/^(20\d\d)-(\d{1,2})-(\d{1,2})$/);
  if (!named) return null;
  const [y, m, d] = named.slice(1).map(Number);
  const date = new Date(Date.UTC(y, m - 1, d));
  if (date.getUTCMonth() !== m - 1 || date.getUTCDate() !== d) return null;
  return { year: y - 2000, month: m, day: d };
}

// "2010-01-01..2030-12-31", "2079", or empty (the century), as the console tool's --dates.
function readDays(text) {
  if (text === '') return { first: { year: 0, month: 1, day: 1 }, last: { year: 99, month: 12, day: 31 } };
  const [from, to = from, more] = text.split('..');
  const first = readDay(from, false);
  const last = readDay(to, true);
  const order = (day) => day.year * 10000 + day.month * 100 + day.day;
  if (more !== undefined || !first || !last || order(last) < order(first)) return null;
  return { first, last };
}

// The key mask of "A,B+Up" (names in any case), 0 for none; null for a name that is none.
function readKeys(text, names) {
  let keys = 0;
  for (const name of text.split(/[,+]/).map((part) => part.trim()).filter(Boolean)) {
    const bit = names.findIndex((known) => known.toLowerCase() === name.toLowerCase());
    if (bit < 0) return null;
    keys |= 1 << bit;
  }
  return keys;
}

// The search asked for: the console's parameter words and the query, or null (the
// wrong fields marked, the first focused).
function readFind() {
  const parameters = readForm();
  if (!parameters) {
    $('find-summary').textContent = FIX_PARAMETERS;
    return null;
  }
  const wrong = [];
  const check = fieldCheck(wrong);
  const ids = readIds($('find-ids'), false);
  if (!ids) wrong.push($('find-ids'));
  const typed = parameters.words;
  const frequent = typed[form.frequentTimer0];
  const drift = typed[form.driftTimer0];
  const timer0 = check($('find-timer0'), readTimer0Values(halfWidth($('find-timer0').value),
    frequent === drift ? [frequent] : [frequent, drift]),
  'c79,c7a や c78-c7b のように16進数で、16個まで入力してください');
  const days = check($('find-dates'), readDays(halfWidth($('find-dates').value)),
    '2010-01-01..2030-12-31 や 2079 のように、2000年から2099年の日付で入力してください');
  const seconds = halfWidth($('find-seconds').value).match(/^(\d{1,2})(?:-(\d{1,2}))?$/);
  const lower = seconds ? Number(seconds[1]) : NaN;
  const upper = seconds ? Number(seconds[2] ?? seconds[1]) : NaN;
  check($('find-seconds'), lower <= upper && upper <= 59 ? lower : null,
    '0-59 や 5 のように、0から59までの秒で入力してください');
  const limit = check($('find-no'), readNumberField($('find-no'), 0, 19, ''),
    'いいえの上限は0から19までの半角の数で入力してください');
  const keys = check($('find-keys'), readKeys(halfWidth($('find-keys').value), calls.keyNames(engine)),
    `キーは次の名前を , か + でつないで入力してください: ${calls.keyNames(engine).join(' ')}`);
  const perId = calls.maxKeptPerId(engine);
  const count = `1から${perId}までの半角の数で入力してください`;
  const singleCap = check($('find-single'), readNumberField($('find-single'), 0, perId, ''),
    `0(表示しない)か、${count}`);
  const entryCap = check($('find-max'), readNumberField($('find-max'), 1, perId, ''), count);
  // As many as the engine keeps in each worker's memory (src/web/page_search.h).
  if (ids && entryCap !== null && singleCap !== null
    && new Set(ids).size * (entryCap + singleCap) > calls.maxKeptEntries(engine)) {
    const most = calls.maxKeptEntries(engine);
    check($('find-max'), null, `IDの数×(IDごとに表示する数と1つのTimer0だけの組の数の合計)は${most}件までにしてください`);
  }
  if (wrong.some((input) => input.closest('details'))) $('find-more').open = true;
  summarize(wrong, $('find-summary'));
  if (wrong.length > 0) return null;
  return { words: typed, query: { tids: ids, ...days, lower, upper, limit, keys, entryCap, singleCap, timer0 } };
}

function showFindProgress(done, messages, seconds) {
  $('find-bar').value = messages > 0 ? Math.round((done / messages) * 1000) : 1000;
  $('find-line').textContent = calls.findProgress(engine, done, seconds);
  document.body.dataset.findMessages = String(done);
}

// The merged entries as the console's lines, in a table: a row for each ID's header
// (and its line of no entry, of single entries), a row for each entry with its timer.
function showFound(stopped) {
  const body = $('find-table').tBodies[0];
  body.replaceChildren();
  for (const row of calls.findRows(engine)) {
    const tr = body.insertRow();
    if (row.line !== undefined) {
      const th = document.createElement('th');
      th.scope = 'rowgroup';
      th.colSpan = 5;
      th.textContent = row.line.trim();
      tr.append(th);
      continue;
    }
    const { entry } = row;
    tr.className = 'entry';
    const line = tr.insertCell();
    line.className = 'line';
    line.textContent = entry.line;
    for (const text of [entry.keys, entry.held, entry.sids]) tr.insertCell().textContent = text;
    const actions = tr.insertCell();
    actions.className = 'do';
    const start = document.createElement('button');
    start.type = 'button';
    start.textContent = 'タイマー';
    start.setAttribute('aria-label', `ID ${entry.tid}、${entry.line}、キー:${entry.keys}のタイマー`);
    const found = { tid: entry.tid, line: `${entry.tid}, ${entry.line}`, when: entry.when,
      keys: entry.when.keys ? entry.keys : '' };
    start.addEventListener('click', () => openTimer(found));
    actions.append(start);
  }
  $('find-stopped').textContent = stopped ? calls.findLines(engine, true).split('\n')[0] : '';
  // The bytes of tidlist find --csv.
  downloadLink($('find-csv'), new Blob([calls.findCsv(engine)], { type: 'text/csv' }));
  $('find-result').hidden = false;
}

// The search of the ID looked up, as the console's f at its lookup prompt: with the
// list's seconds a clock can show (every second when it has none) and its No limit.
function findAgain(tid) {
  $('find-ids').value = String(tid);
  if (list) {
    const lower = list.lower > 59 ? 0 : list.lower;
    const upper = list.lower > 59 ? 59 : Math.min(list.upper, 59);
    $('find-seconds').value = lower === upper ? String(lower) : `${lower}-${upper}`;
    $('find-no').value = String(list.limit);
  }
  keepFindFields();
  $('find').scrollIntoView({ block: 'start' });
  $('find-button').focus({ preventScroll: true });
}

async function startFind(event) {
  event.preventDefault();
  if (find) return;
  const asked = readFind();
  if (!asked) return;
  const days = calls.startFind(engine, asked.words, asked.query);
  if (days < 0) {
    $('find-summary').textContent = '条件を直してください。';
    return;
  }
  const messages = calls.findMessages(engine);
  const workers = walkerCount();
  fault('');
  $('find-announce').textContent = calls.findAnnounce(engine, workers).trim();
  $('find-result').hidden = true;
  $('find-run').hidden = false;
  $('find-stop').hidden = false;
  $('find-button').disabled = true;
  delete document.body.dataset.findEnded;
  showFindProgress(0, messages, 0);
  find = new PageFind({ engine, calls, workers, pool, words: asked.words, query: asked.query,
    onProgress: (done, seconds) => showFindProgress(done, messages, seconds) });
  const current = find;
  try {
    const { stopped } = await current.run(days, messages);
    $('find-stop').hidden = true;
    showFound(stopped);
    document.body.dataset.findEnded = stopped ? 'stopped' : 'done';
  } catch (error) {
    $('find-run').hidden = true;
    if (error.workerFault) fault(FAULTS.findWorker);
    else $('find-summary').textContent = String(error.message || error);
  } finally {
    find = null;
    $('find-button').disabled = false;
  }
}

// What did I hit? The diagnosis of the timer's entry for the ID obtained; a miss by
// the second alone corrects the lead kept for the console, as the console tool's
// calibration does.
function diagnose(event) {
  event.preventDefault();
  if (!timerEntry) return;
  const parameters = readForm();
  const hint = calls.text(engine, 'missIdHint');
  const tid = readNumberField($('miss-tid'), 0, 65535, hint);
  const sidText = halfWidth($('miss-sid').value);
  const sid = sidText === '' ? null : readNumberField($('miss-sid'), 0, 65535, hint);
  if (sidText === '') mark($('miss-sid'), '');
  if (tid === null) $('miss-tid').focus();
  else if (sidText !== '' && sid === null) $('miss-sid').focus();
  if (!parameters || tid === null || (sidText !== '' && sid === null)) {
    // An answer for other parameters would stand above the wrong ones.
    $('miss-answer').textContent = parameters ? '' : FIX_PARAMETERS;
    $('miss-lead').textContent = '';
    return;
  }
  if (timerEntry.when.second > 59) {
    $('miss-answer').textContent = 'この行は60秒以上で、本体の時計では合わせられません。ほかの行を選んでください。';
    return;
  }
  const diagnosis = calls.diagnoseMiss(engine, parameters.words, timerEntry.when, tid, sid);
  $('miss-answer').textContent = diagnosis.text;
  $('miss-lead').textContent = '';
  if (diagnosis.secondsLate === null) return;
  const before = storedCalibration();
  const after = calls.withMiss(engine, before.leadMs, before.misses, before.leadMs, diagnosis.secondsLate);
  keepCalibration(after);
  $('lead').value = String(after.leadMs);
  mark($('lead'), '');
  planTimer();
  $('miss-lead').textContent = `ずらし時間を${signed(before.leadMs)}msから${signed(after.leadMs)}msにしました`
    + `(この本体の記録、外れ${after.misses}回の平均)。タイマーはこの値で計ります。`;
}

function listen() {
  // The walk's workers start once the form is used, so that the walk begins with
  // their engines ready; a page only looked at starts none.
  $('parameters').addEventListener('focusin', () => pool.warm());
  $('parameters').addEventListener('submit', create);
  $('parameters').addEventListener('input', keepAnswers);
  $('parameters').addEventListener('change', keepAnswers);
  $('stop').addEventListener('click', stop);
  $('lookup').addEventListener('submit', lookup);
  $('several').addEventListener('submit', lookupSeveral);
  $('lookup-copy').addEventListener('click', (e) => copyText($('lookup-answer').textContent, e.target));
  $('share-copy').addEventListener('click', (e) => copyText($('share-link').value, e.target));
  $('lookup-timer').addEventListener('click', () => lookedUp && openTimer(lookedUp));
  $('lead').addEventListener('change', keepLead);
  $('lead').addEventListener('input', () => planTimer());
  for (const button of document.querySelectorAll('[data-lead-step], #lead-sign')) {
    button.addEventListener('click', stepLead);
  }
  $('timer-start').addEventListener('click', startTimer);
  $('timer-cancel').addEventListener('click', cancelTimer);
  $('find-form').addEventListener('submit', startFind);
  $('lookup-find').addEventListener('click', () => lookedUp && findAgain(lookedUp.tid));
  $('find-form').addEventListener('input', keepFindFields);
  $('find-stop').addEventListener('click', () => find?.stop());
  $('find-form').addEventListener('focusin', () => pool.warm());
  $('miss').addEventListener('submit', diagnose);
  document.addEventListener('visibilitychange', () => {
    if (timer && document.visibilityState === 'visible' && !wakeLock) keepAwake();
  });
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
}

async function loadEngine() {
  const choice = self.TidlistEngineChoice;
  await choice.load();
  const module = await choice.compile();
  engine = await createTidlistEngine(choice.withModule(module));
  pool = new WalkerPool(walkerCount(), module);
}

async function start() {
  if (location.protocol === 'file:') {
    fault(FAULTS.file);
    document.body.dataset.ready = 'file';
    return;
  }
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
      .then(() => { document.body.dataset.offline = 'ready'; })
      .catch(() => {});
  }
  try {
    await loadEngine();
  } catch (error) {
    fault(FAULTS.engine);
    document.body.dataset.ready = 'fault';
    return;
  }
  form = calls.form(engine);
  $('about').textContent = calls.text(engine, 'about');
  buildHexFields();
  for (const element of document.querySelectorAll('[data-text]')) {
    element.textContent = label(element.dataset.text);
  }
  $('find-key-names').textContent = calls.keyNames(engine).join(' ');
  $('find').hidden = false;
  restoreFindFields();
  listen();
  const kept = await storedList();
  if (kept?.parameters?.words) {
    fillForm(kept.parameters.words);
    $('second-lower').value = kept.parameters.lower;
    $('second-upper').value = kept.parameters.upper;
    $('no-count').value = kept.parameters.limit;
    $(kept.parameters.drift === false ? 'drift-no' : 'drift-yes').checked = true;
  }
  const linked = linkedAnswers();
  const typed = linked ?? storedAnswers();
  if (typed) setAnswers(typed);
  if (linked) {
    // Taken into the kept answers once; a reload then keeps what was typed since.
    keepAnswers();
    history.replaceState(null, '', location.pathname + location.search);
  }
  if (kept) useList(kept.bytes, kept.parameters);
  document.body.dataset.ready = 'true';
}

start();
