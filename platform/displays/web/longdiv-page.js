// longdiv's page: starts the program in its worker (longdiv-worker.js) and is the page's side
// of it. It draws the frames the program posts (page-screen.js), sends the keys (page-keys.js)
// and the Stop, says in the status line what the program waits for, shows the digits as they
// come, and offers answer.txt, the digits, a link to the division and the picture when the run
// ends (page-answer.js).
import {addressKeys, listenForKeys} from "./page-keys.js";
import {clearAnswer, listenForAnswerButtons, noteTypedLine, offerAnswer, offerLink, showCount,
        takeDigits} from "./page-answer.js";
import {clearScreen, drawFrame, fitCanvas, focusScreen, listenForZoom, savePicture, takeFrame,
        takePalette} from "./page-screen.js";

// answer.txt lives in the worker's memory; beyond this size a write fails as out of memory
// (run-time error 7) rather than take the tab's memory. 256 MiB: about 1.3 * 10^8 places.
const defaultAnswerLimit = 256 * 1024 * 1024;

const statusLine = document.getElementById("status");
const askingLine = document.getElementById("asking");
const tapHint = document.getElementById("tap-hint");
const typing = document.getElementById("typing");
const stopButton = document.getElementById("stop");
const newRunButton = document.getElementById("new-run");
const keys = document.getElementById("keys");
const anyKeyButton = document.getElementById("key-any");
const lineKeyButtons = ["key-enter", "key-backspace", "key-escape"].map((id) => document.getElementById(id));

// The page's state: the run's worker, whether it runs and waits for a key, and its settings.
const run = {
    worker: null,
    running: false,
    waiting: false,
    runs: 0,
    progressText: "",
    prompt: null,  // the line editor's prompt while it reads a line, else null
    parameters: new URLSearchParams(location.search),
    answerLimit: defaultAnswerLimit,
    sendKeys(keys) {
        if (run.isRunning() && keys.length) run.worker.postMessage({kind: "keys", keys});
    },
    isRunning: () => run.running && run.worker !== null,
    isWaiting: () => run.waiting && run.running,
};

// ?answer-limit=N: answer.txt's most bytes in the page's memory, a whole number from 1 on.
function readAnswerLimit() {
    if (!run.parameters.has("answer-limit")) return;
    const asked = run.parameters.get("answer-limit");
    if (/^\d+$/.test(asked) && Number(asked) >= 1 && Number(asked) <= defaultAnswerLimit) {
        run.answerLimit = Number(asked);
        return;
    }
    const notice = document.getElementById("notice");
    notice.textContent = `answer-limit=${asked} is not a number of bytes from 1 to ` +
                         `${defaultAnswerLimit}: the limit is ${defaultAnswerLimit} bytes (256 MiB)`;
    notice.hidden = false;
}

function showStatus() {
    if (!run.running) return;
    statusLine.textContent = run.progressText || "Dividing\u2026";
}

// At a key wait the screen and the "Any key" button are a key. The keys that cannot be used
// now are hidden, in their places while the run goes on (nothing moves), all of them after it.
function setWaiting(now) {
    run.waiting = now;
    document.body.dataset.waiting = now ? "yes" : "no";
    showKeys();
}
function showKeys() {
    keys.hidden = !run.running;
    // A wait's key takes the place of the line's keys; while the digits run, none is shown. The
    // group keeps the width the line's keys give it, so that Stop and the buttons after it stay
    // where they are at every wait (a click meant for Stop must not land on Zoom).
    if (!run.running) {
        keys.style.minWidth = "";
    } else if (run.waiting && anyKeyButton.hidden && !keys.style.minWidth) {
        const width = keys.getBoundingClientRect().width;
        if (width > 0) keys.style.minWidth = `${width}px`;
    }
    anyKeyButton.hidden = !run.waiting;
    for (const button of lineKeyButtons) {
        button.hidden = run.waiting;
        button.classList.toggle("unused", run.prompt === null);
    }
    stopButton.hidden = !run.running;
    // On a touch screen, until its keyboard is up, where to tap to type.
    tapHint.classList.toggle("unused", !(run.running && run.prompt !== null && document.activeElement !== typing));
}

// What the program asks, and the line as typed so far, while its line editor reads one.
function showAsking(line) {
    askingLine.textContent = run.prompt === null ? "" : `${run.prompt}${line}`;
    if (run.prompt === null) return;
    const caret = document.createElement("span");
    caret.className = "caret";
    askingLine.append(caret);
}

// The run's end, whatever ended it: every control and mark of a run in one place.
function endRun(text, {status = null, answer = null, integer = null, digits = null, repetend = ""} = {}) {
    drawFrame();  // the last frame stays on the canvas
    run.running = false;
    run.prompt = null;
    showAsking("");
    setWaiting(false);
    statusLine.textContent = text;
    // Where the digits repeat: on the status line's hint, and for the tests.
    statusLine.title = repetend ? repetend[0].toUpperCase() + repetend.slice(1) : "";
    if (repetend) document.body.dataset.repetend = repetend;
    document.body.dataset.state = "ended";
    if (status !== null) document.body.dataset.exitStatus = String(status);
    if (answer) offerAnswer(answer, integer, digits);
    offerLink();
    if (run.worker) run.worker.terminate();
    run.worker = null;
    newRunButton.focus({preventScroll: true});
}

function endText(status, errors) {
    if (status === 0) return "Finished";
    if (status === 1) return "Refused: the divisor is 0, so nothing was divided and no answer.txt was written";
    if (status === 130) return "Stopped: answer.txt keeps every line written before the Stop";
    // The program's report ("Error 6 at pgm-ctr: 3") and its words on what failed.
    const report = errors.find((line) => /^Error \d+ at pgm-ctr: \d+$/.test(line)) || `Error ${status}`;
    const words = errors.filter((line) => line.startsWith("longdiv: "))
                        .map((line) => line.slice("longdiv: ".length));
    if (status === 7) words.push("answer.txt does not fit in the page's memory");
    return words.length ? `${report} \u2014 ${words.join("; ")}` : report;
}

function giveBack(pixels) {
    if (run.worker) run.worker.postMessage({kind: "frame-shown", pixels}, [pixels.buffer]);
}

// The progress and what the program waits for ("press a key to finish"), as the status
// line's sentence, with the count of digits made at that moment.
function takeProgress(message) {
    run.progressText = message.text.charAt(0).toUpperCase() + message.text.slice(1);
    if (run.progressText) document.body.dataset.waitShown = "no";
    setWaiting(/press a key/i.test(run.progressText));
    showStatus();
    // The final wait comes after the last digit.
    if (message.made >= 1) showCount(message.made, /to finish/i.test(run.progressText));
}

function takeMessage(event) {
    const message = event.data;
    switch (message.kind) {
        case "palette":
            takePalette(message.rgb);
            break;
        case "frame":
            takeFrame(message.pixels, giveBack);
            break;
        case "progress":
            takeProgress(message);
            break;
        case "prompt":
            run.prompt = message.text;
            showAsking("");
            showKeys();
            break;
        case "editing":
            showAsking(message.text);
            break;
        case "typed":
            noteTypedLine(message.text);
            run.prompt = null;
            showAsking("");
            showKeys();
            break;
        case "digits":
            takeDigits(message);
            break;
        case "end":
            endRun(endText(message.status, message.errors), message);
            break;
        case "crash":
            endRun(`The program stopped unexpectedly: ${message.text}`);
            break;
        default:
            break;  // nothing else comes from the worker
    }
}

// The worker and its start message: its files beside the page, or, in the single file
// (longdiv.html, opened from the disk, where a page may not load files beside it), its script,
// the program and its WebAssembly carried in the page as text. There the worker's modules come
// joined as one classic script: a page opened from the disk has no origin, and Chromium starts
// no module worker from its Blob addresses.
function startWorker() {
    const start = {kind: "start", answerLimit: run.answerLimit, wait: run.parameters.get("wait")};
    const carried = document.getElementById("longdiv-program");
    if (!carried) return {worker: new Worker(new URL("longdiv-worker.js", import.meta.url), {type: "module"}), start};
    const bytes = (id) => Uint8Array.from(atob(document.getElementById(id).textContent.trim()),
                                          (character) => character.charCodeAt(0));
    start.program = new TextDecoder().decode(bytes("longdiv-program"));
    start.wasmBinary = bytes("longdiv-wasm");
    const source = new Blob([bytes("longdiv-worker")], {type: "text/javascript"});
    return {worker: new Worker(URL.createObjectURL(source)), start};
}

function startRun() {
    if (run.worker) run.worker.terminate();
    run.worker = null;
    clearAnswer();
    run.progressText = "";
    run.prompt = null;
    showAsking("");
    clearScreen();
    run.running = true;
    setWaiting(false);
    document.body.dataset.state = "running";
    delete document.body.dataset.exitStatus;
    delete document.body.dataset.repetend;
    delete document.body.dataset.waitShown;
    showStatus();
    let start;
    try {
        ({worker: run.worker, start} = startWorker());
    } catch (refused) {
        endRun("The program cannot start here: open longdiv.html, or serve this folder over " +
               "http (for example python3 -m http.server --bind 127.0.0.1) and open it there " +
               `(${refused.message})`);
        return;
    }
    run.worker.onmessage = takeMessage;
    run.worker.onerror = (event) => {
        if (run.running) endRun(`The program stopped unexpectedly: ${event.message || "no worker"}`);
    };
    run.worker.postMessage(start);
    if (++run.runs === 1) run.sendKeys(addressKeys(run.parameters));
    focusScreen();
}

function listenForButtons() {
    stopButton.addEventListener("click", () => {
        if (run.worker && run.running) run.worker.postMessage({kind: "stop"});
        focusScreen();
    });
    newRunButton.addEventListener("click", startRun);
    document.getElementById("save-picture").addEventListener("click", () => {
        savePicture();
        focusScreen();
    });
    listenForAnswerButtons();
    listenForZoom();
    typing.addEventListener("focus", showKeys);
    typing.addEventListener("blur", showKeys);
}

// With a phone's keyboard up, what is seen of the page shrinks (where the keyboard does not
// shrink the page itself): the keys, Enter above all, are brought into view while a line is typed.
function keepKeysInView() {
    const seen = window.visualViewport;
    if (!seen || keys.hidden || run.prompt === null) return;
    const box = keys.getBoundingClientRect();
    if (box.bottom > seen.offsetTop + seen.height || box.top < seen.offsetTop)
        window.scrollBy(0, box.bottom - (seen.offsetTop + seen.height) + 8);
}

readAnswerLimit();
listenForKeys(run);
listenForButtons();
// Offline after one visit, and installable: the files kept by the page's service worker.
if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol) &&
    !document.getElementById("longdiv-program")) {
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
}
window.addEventListener("resize", fitCanvas);
if (window.visualViewport) window.visualViewport.addEventListener("resize", keepKeysInView);
fitCanvas();
startRun();
