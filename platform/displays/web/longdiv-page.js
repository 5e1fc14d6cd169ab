// longdiv's page: the canvas, the keys, the status line and the run's files.
//
// One script with two halves. In the page (index.html) it draws the frames the program posts,
// sends the keys (from the keyboard, the text input a phone's keyboard types into, the key
// buttons and the address's division) and the Stop, says in the status line what the program
// waits for, shows the digits as they come, and offers answer.txt, the digits, a link to the
// division and the picture when the run ends. In the worker it starts (the same file) it runs
// the program (longdiv.js and longdiv.wasm) and is `longdivPage`, the far side of the program's
// web display (platform/displays/WebDisplay.cpp): the queue of keys, the Stop, and the posts to
// the page; it also keeps answer.txt's memory.
"use strict";

const screenWidth = 640, screenHeight = 480;

// answer.txt lives in the worker's memory; beyond this size a write fails as out of memory
// (run-time error 7) rather than take the tab's memory. 256 MiB: about 1.3 * 10^8 places.
const defaultAnswerLimit = 256 * 1024 * 1024;

// How much of answer.txt's start the worker hands the page while the digits come: the integer
// part and the first 10,000 digits with room to spare.
const answerHeadBytes = 32 * 1024;

// The worker runs this same script: from its address when served, or, in the single-file build
// (longdiv.html), from its own text with the program and its WebAssembly carried in the page.
const pageScript = typeof document !== "undefined" && document.currentScript
    ? document.currentScript : null;

if (typeof document === "undefined") {
    runWorker();
} else {
    runPage();
}

// ---- the worker: the program and its side of the display ----

function runWorker() {
    let wake = null;  // ends the key wait in progress, when the program sleeps in one
    const channel = new MessageChannel();
    let goOn = null;  // resumes the digits once the worker has taken its messages
    channel.port1.onmessage = () => {
        const resume = goOn;
        goOn = null;
        if (resume) resume();
    };
    const errors = [];

    // Frame buffers the page has shown and sent back, for the next frames: a frame is copied
    // only when the page is ready to show it, except a wait's, which is always sent.
    const spareFrames = [];
    let framesOut = 0;
    let answerNode = null, answerSent = 0;

    const page = self.longdivPage = {
        keys: [],
        stopAsked: false,
        postPalette(rgb) {
            postMessage({kind: "palette", rgb});
        },
        postFrame(surface, waiting) {
            // A wait whose key has come already passes at once: its frame is one like any other.
            if (framesOut > 0 && (!waiting || page.keys.length > 0)) return;
            const pixels = spareFrames.pop() || new Uint8Array(surface.length);
            pixels.set(surface);
            ++framesOut;
            postMessage({kind: "frame", pixels}, [pixels.buffer]);
            postAnswerHead();
        },
        postText(kind, text) {
            postMessage({kind, text});
        },
        waitForMessage(milliseconds) {
            return new Promise((resolve) => {
                const timer = setTimeout(() => {
                    wake = null;
                    resolve();
                }, milliseconds);
                makeMemoryReady();
                // Woken by the first message, it takes the messages queued behind it too (keys
                // typed ahead come one a message) before the program goes on.
                wake = () => {
                    clearTimeout(timer);
                    wake = null;
                    goOn = resolve;
                    channel.port2.postMessage(0);
                };
            });
        },
        // A message through a channel of its own comes back behind the messages already
        // queued for the worker, and without the delay of a timer.
        takeMessages() {
            return new Promise((resolve) => {
                goOn = resolve;
                channel.port2.postMessage(0);
            });
        },
    };

    // The program's exit ends it by an exception of the runtime's own (after a wait, from a
    // promise's callback); that is no failure.
    const isExit = (thrown) => thrown && thrown.name === "ExitStatus";
    self.addEventListener("error", (event) => {
        if (isExit(event.error)) event.preventDefault();
    });
    self.addEventListener("unhandledrejection", (event) => {
        if (isExit(event.reason)) event.preventDefault();
    });

    // The start of answer.txt as far as it has been written, up to answerHeadBytes, and the
    // file's length: the page shows the digits as they come.
    function postAnswerHead() {
        if (!answerNode) {
            try {
                answerNode = self.Module.FS.lookupPath("answer.txt").node;
            } catch (missing) {
                return;  // not made yet
            }
        }
        const length = answerNode.contents ? answerNode.usedBytes : 0;
        const end = Math.min(length, answerHeadBytes);
        if (end <= answerSent && end === answerHeadBytes) {
            postMessage({kind: "answer-length", length});
            return;
        }
        if (end <= answerSent) return;
        const bytes = answerNode.contents.slice(answerSent, end);
        answerSent = end;
        postMessage({kind: "answer-head", bytes, length}, [bytes.buffer]);
    }

    self.onmessage = (event) => {
        const message = event.data;
        if (message.kind === "key") {
            page.keys.push(message.key);
        } else if (message.kind === "keys") {
            page.keys.push(...message.keys);
        } else if (message.kind === "frame-shown") {
            --framesOut;
            if (spareFrames.length < 2) spareFrames.push(message.pixels);
        } else if (message.kind === "stop") {
            page.stopAsked = true;
        } else if (message.kind === "start") {
            start(message);
        }
        if (wake) wake();
    };

    function start({answerLimit, wait, program, wasmBinary}) {
        self.Module = {
            print: () => {},  // the program writes nothing else on standard output here
            printErr: (text) => errors.push(text),  // handed over with the end
            preRun: [() => {
                self.Module.ENV.LONGDIV_DISPLAY = "web";
                if (wait === "none") self.Module.ENV.LONGDIV_WAIT = "none";
                limitFileMemory(answerLimit);
            }],
            onExit: ended,
            onAbort: (what) => postMessage({kind: "crash", text: String(what)}),
        };
        if (wasmBinary) self.Module.wasmBinary = wasmBinary;
        // The single file's program comes as text: run as a script of the worker's own, since a
        // page opened from the disk has no origin to share addresses with its worker.
        if (program) (0, eval)(program);
        else importScripts("longdiv.js");
    }

    // The memory of answer.txt's first 32 MiB (10^7 places take 20 MB), made ready while the
    // program waits for its answers, a mebibyte at a time between messages: the first touch of
    // fresh memory costs the system a fault every page, some 10 ms for 20 MB, which a run
    // otherwise pays while its digits wait. Where the browser has no buffers that grow, or no
    // memory to spare, there is none and the file grows as before.
    let readyMemory = null, readyAsked = 0;
    const readyChunk = 1024 * 1024;
    const readyChannel = new MessageChannel();
    readyChannel.port1.onmessage = () => {
        if (!readyMemory || readyMemory.byteLength >= readyAsked || !wake) return;
        try {
            const from = readyMemory.byteLength;
            readyMemory.resize(Math.min(readyAsked, from + readyChunk));
            new Uint8Array(readyMemory, from).fill(0);
            readyChannel.port2.postMessage(0);
        } catch (refused) {
            readyMemory = null;
        }
    };
    function prepareFileMemory(limit) {
        try {
            readyAsked = Math.min(limit, 32 * readyChunk);
            readyMemory = new ArrayBuffer(0, {maxByteLength: limit});
            if (!readyMemory.resizable) readyMemory = null;
        } catch (refused) {
            readyMemory = null;
        }
    }
    // Goes on making the memory ready while the program sleeps in a wait.
    function makeMemoryReady() {
        if (readyMemory && readyMemory.byteLength < readyAsked) readyChannel.port2.postMessage(0);
    }
    function takeReadyMemory() {
        const memory = readyMemory;
        readyMemory = null;
        return memory;
    }

    // A file grows by doubling up to the limit: the file system's own growth by an eighth past
    // 1 MB copied the whole file again and again, most of a long run's time. A write that would
    // take a file past the limit, from its first byte on, or past what the browser can allocate,
    // fails with ENOMEM instead of ending the worker.
    function limitFileMemory(limit) {
        prepareFileMemory(limit);
        const memfs = self.Module.MEMFS, fs = self.Module.FS;
        const expand = memfs.expandFileStorage;
        const outOfMemory = 48;  // ENOMEM
        const write = memfs.stream_ops.write;
        const limitedWrite = function (stream, buffer, offset, length, position) {
            if (position + length > limit) throw new fs.ErrnoError(outOfMemory);
            return write.apply(this, arguments);
        };
        memfs.stream_ops.write = limitedWrite;
        // The files' table of calls is made with the file system's root, before this runs.
        if (memfs.ops_table) memfs.ops_table.file.stream.write = limitedWrite;
        memfs.expandFileStorage = function (node, capacity) {
            if (capacity > limit) throw new fs.ErrnoError(outOfMemory);
            const held = node.contents ? node.contents.length : 0;
            if (held >= capacity) return;
            const doubled = Math.min(limit, Math.max(capacity, 2 * held));
            if (growInPlace(node, doubled) || growInPlace(node, capacity)) return;
            for (const asked of doubled > capacity ? [doubled, capacity] : [capacity]) {
                try {
                    return expand.call(this, node, asked);
                } catch (failure) {
                    if (!(failure instanceof RangeError)) throw failure;
                }
            }
            throw new fs.ErrnoError(outOfMemory);
        };
        // Where the browser has buffers that grow in place, a file is one of them, room reserved
        // up to the limit: growing it then copies nothing. False where that cannot be had.
        function growInPlace(node, capacity) {
            try {
                let buffer = node.contents && node.contents.buffer;
                if (buffer && buffer.resizable && node.contents.byteOffset === 0) {
                    buffer.resize(capacity);
                } else {
                    buffer = takeReadyMemory() || new ArrayBuffer(capacity, {maxByteLength: limit});
                    if (!buffer.resizable) return false;
                    if (buffer.byteLength < capacity) buffer.resize(capacity);
                    if (node.usedBytes > 0)
                        new Uint8Array(buffer).set(node.contents.subarray(0, node.usedBytes));
                }
                node.contents = new Uint8Array(buffer);  // follows the buffer's length
                return true;
            } catch (refused) {
                return false;
            }
        }
    }

    function ended(status) {
        postAnswerHead();
        let answer = null;
        try {
            answer = self.Module.FS.readFile("answer.txt");
        } catch (missing) {
            answer = null;  // the run ended before the file was made
        }
        postMessage({kind: "end", status, errors, answer}, answer ? [answer.buffer] : []);
    }
}

// ---- the page ----

// The offset just after the first n lines of the bytes, 0 when they hold fewer.
function afterLines(bytes, n) {
    let at = 0;
    for (let line = 0; line < n; ++line) {
        at = bytes.indexOf(10, at) + 1;
        if (at === 0) return 0;
    }
    return at;
}

// The digits answer.txt holds, as the plain number: the integer part's line, a point, and the
// digit lines joined with their quotes and blanks taken out ("3.142857..."). The lines before
// the integer part are the time, the places, a blank, the division and a blank. maxDigits keeps
// to the first digits; count is every digit the bytes hold, whole lines only unless complete.
function answerDigits(bytes, maxDigits = Infinity, complete = true) {
    let at = afterLines(bytes, 5);
    if (at === 0) return null;
    const integerEnd = bytes.indexOf(13, at);
    if (integerEnd < 0) return null;
    const integer = String.fromCharCode(...bytes.subarray(at, integerEnd));
    const parts = [];
    let count = 0, kept = 0;
    at = integerEnd + 2;
    for (;;) {
        const end = bytes.indexOf(10, at);
        if (end < 0 && !complete) break;
        const line = bytes.subarray(at, end < 0 ? bytes.length : end);
        // A digit line: a quote, " d" pairs, a quote and CR LF; anything else ends the digits.
        if (line.length < 4 || line[0] !== 34 || line[1] !== 32) break;
        const digits = (line.length - 3) >> 1;
        count += digits;
        if (kept < maxDigits) {
            const take = Math.min(digits, maxDigits - kept);
            const text = new Uint8Array(take);
            for (let i = 0; i < take; ++i) text[i] = line[2 + 2 * i];
            parts.push(new TextDecoder("latin1").decode(text));
            kept += take;
        }
        if (end < 0) break;
        at = end + 1;
    }
    const decimals = parts.join("");
    return {integer, decimals, count, text: decimals ? `${integer}.${decimals}` : integer};
}

// Copies text to the clipboard: the asynchronous clipboard where the page may use it, else a
// selection copied by the browser's own command.
async function copyText(text) {
    try {
        await navigator.clipboard.writeText(text);
        return true;
    } catch (refused) {
        const scratch = document.createElement("textarea");
        scratch.value = text;
        scratch.setAttribute("readonly", "");
        scratch.style.position = "fixed";
        scratch.style.opacity = "0";
        document.body.append(scratch);
        scratch.select();
        const copied = document.execCommand("copy");
        scratch.remove();
        return copied;
    }
}

function runPage() {
    const canvas = document.getElementById("screen");
    const context = canvas.getContext("2d", {alpha: false});
    const typing = document.getElementById("typing");
    const statusLine = document.getElementById("status");
    const noticeLine = document.getElementById("notice");
    const stopButton = document.getElementById("stop");
    const pictureButton = document.getElementById("save-picture");
    const newRunButton = document.getElementById("new-run");
    const answerLink = document.getElementById("save-answer");
    const linkButton = document.getElementById("link-division");
    const answerBox = document.getElementById("answer");
    const answerCount = document.getElementById("answer-count");
    const answerText = document.getElementById("answer-digits");
    const copyButton = document.getElementById("copy-digits");
    const keyButtons = document.querySelectorAll("#keys button");
    const anyKeyButton = document.getElementById("key-any");
    const parameters = new URLSearchParams(location.search);

    const image = context.createImageData(screenWidth, screenHeight);
    const imageWords = new Uint32Array(image.data.buffer);
    const colours = new Uint32Array(16);
    let worker = null, running = false, waiting = false, runs = 0;
    let progressText = "", answerUrl = null, answerBytes = null;
    let answerHead = new Uint8Array(0), typedLines = [];

    // ?answer-limit=N: answer.txt's most bytes in the page's memory, a whole number from 1 on.
    let answerLimit = defaultAnswerLimit;
    const notices = [];
    if (parameters.has("answer-limit")) {
        const asked = parameters.get("answer-limit");
        if (/^\d+$/.test(asked) && Number(asked) >= 1 && Number(asked) <= defaultAnswerLimit) {
            answerLimit = Number(asked);
        } else {
            notices.push(`answer-limit=${asked} is not a number of bytes from 1 to ` +
                         `${defaultAnswerLimit}: the limit is ${defaultAnswerLimit} bytes (256 MiB)`);
        }
    }
    if (notices.length) {
        noticeLine.textContent = notices.join("; ");
        noticeLine.hidden = false;
    }

    // The screen at the largest whole scale of device pixels that fits, without smoothing; where
    // that is less than a CSS pixel a pixel (a phone), the full width, or in landscape the full
    // height with the controls beside it, at any scale.
    function fitCanvas() {
        const ratio = window.devicePixelRatio || 1;
        const viewWidth = document.documentElement.clientWidth, viewHeight = window.innerHeight;
        document.body.dataset.layout = "wide";
        const spareHeight = document.body.scrollHeight - canvas.offsetHeight -
                            (answerBox.hidden ? 0 : answerBox.offsetHeight);
        const width = (viewWidth - 16) * ratio;
        const height = (viewHeight - spareHeight - 8) * ratio;
        const scale = Math.max(1, Math.floor(Math.min(width / screenWidth, height / screenHeight)));
        let cssWidth = screenWidth * scale / ratio, cssHeight = screenHeight * scale / ratio;
        if (cssWidth < screenWidth || cssWidth > viewWidth) {
            if (viewWidth * screenHeight / screenWidth <= viewHeight * 0.75) {
                document.body.dataset.layout = "narrow";
                cssWidth = viewWidth;
                cssHeight = viewWidth * screenHeight / screenWidth;
            } else {
                document.body.dataset.layout = "landscape";
                cssHeight = Math.min(viewHeight, viewWidth * 0.65 * screenHeight / screenWidth);
                cssWidth = cssHeight * screenWidth / screenHeight;
            }
        }
        canvas.style.width = `${cssWidth}px`;
        canvas.style.height = `${cssHeight}px`;
    }

    function showStatus() {
        if (!running) return;
        statusLine.textContent = progressText || "Dividing\u2026";
    }

    // Frames are drawn once a frame of the display's, the newest of those that came meanwhile;
    // each frame's buffer goes back to the worker for a later frame. A wait's words mark the
    // frames after them as that wait's screen.
    let pendingFrame = null, pendingIsWait = false, drawAsked = false;
    function takeFrame(pixels) {
        if (pendingFrame) giveBack(pendingFrame);
        pendingFrame = pixels;
        pendingIsWait = document.body.dataset.waitShown === "no";
        if (drawAsked) return;
        drawAsked = true;
        // A hidden tab has no animation frames: a timer draws there.
        const timer = setTimeout(drawFrame, 100);
        requestAnimationFrame(() => {
            clearTimeout(timer);
            drawFrame();
        });
    }
    function giveBack(pixels) {
        if (worker) worker.postMessage({kind: "frame-shown", pixels}, [pixels.buffer]);
    }
    function drawFrame() {
        drawAsked = false;
        const pixels = pendingFrame;
        if (!pixels) return;
        pendingFrame = null;
        for (let i = 0; i < pixels.length; ++i) imageWords[i] = colours[pixels[i] & 15];
        context.putImageData(image, 0, 0);
        giveBack(pixels);
        if (pendingIsWait && document.body.dataset.waitShown === "no") document.body.dataset.waitShown = "yes";
    }

    function takePalette(rgb) {
        for (let colour = 0; colour < 16; ++colour) {
            const [red, green, blue] = rgb.subarray(3 * colour, 3 * colour + 3);
            colours[colour] = (0xFF << 24 | blue << 16 | green << 8 | red) >>> 0;  // RGBA bytes
        }
    }

    // The digits on the page: the first 10,000 as text, and the count made so far.
    const digitsShown = 10000;
    function showAnswer(bytes, complete) {
        const digits = answerDigits(bytes, digitsShown, complete);
        if (!digits) return null;
        answerBox.hidden = false;
        answerText.textContent = digits.text;
        if (digits.count > digitsShown) answerText.textContent += "\u2026";
        answerCount.textContent = `${digits.count.toLocaleString("en")} decimal digit` +
                                  `${digits.count === 1 ? "" : "s"}${complete ? "" : " so far"}`;
        return digits;
    }
    function takeAnswerHead(message) {
        if (message.bytes) {
            const joined = new Uint8Array(answerHead.length + message.bytes.length);
            joined.set(answerHead);
            joined.set(message.bytes, answerHead.length);
            answerHead = joined;
        }
        const digits = showAnswer(answerHead, false);
        if (!digits) return;
        // Past the head, the whole digit lines the file's length holds: 251 digits in the first
        // line (506 bytes), 250 in each further one (504 bytes).
        if (message.length > answerHead.length) {
            const digitsStart = afterLines(answerHead, 6);  // the integer part's line is the sixth
            const digitBytes = message.length - digitsStart;
            const count = digitBytes < 506 ? 0 : 251 + Math.floor((digitBytes - 506) / 504) * 250;
            if (digitsStart > 0 && count > digits.count)
                answerCount.textContent = `${count.toLocaleString("en")} decimal digits so far`;
        }
    }

    // The run's end, whatever ended it: every control and mark of a run in one place.
    function endRun(text, {status = null, answer = null} = {}) {
        drawFrame();  // the last frame stays on the canvas
        running = false;
        setWaiting(false);
        stopButton.disabled = true;
        for (const button of keyButtons) button.disabled = true;
        statusLine.textContent = text;
        document.body.dataset.state = "ended";
        if (status !== null) document.body.dataset.exitStatus = String(status);
        if (answer) {
            answerBytes = answer;
            answerUrl = URL.createObjectURL(new Blob([answer], {type: "text/plain"}));
            answerLink.href = answerUrl;
            answerLink.textContent = `Save answer.txt (${answer.length.toLocaleString("en")} bytes)`;
            answerLink.hidden = false;
            showAnswer(answer, true);
            copyButton.disabled = false;
        }
        linkButton.hidden = typedLines.length === 0;
        if (worker) worker.terminate();
        worker = null;
        newRunButton.focus({preventScroll: true});
    }

    function endText(status, errors) {
        if (status === 0) return "Finished";
        if (status === 1) return "Refused: the divisor is 0, so nothing was divided and no answer.txt was written";
        if (status === 130) return "Stopped: answer.txt keeps every line written before the Stop";
        // The program's report ("Error 6 at pgm-ctr: 3") and its words on what failed.
        const report = errors.find((line) => /^Error \d+ at pgm-ctr: \d+$/.test(line)) ||
                       `Error ${status}`;
        const words = errors.filter((line) => line.startsWith("longdiv: "))
                            .map((line) => line.slice("longdiv: ".length));
        if (status === 7) words.push("answer.txt does not fit in the page's memory");
        return words.length ? `${report} \u2014 ${words.join("; ")}` : report;
    }

    // At a key wait the screen and the "Any key" button are a key.
    function setWaiting(now) {
        waiting = now;
        anyKeyButton.disabled = !now || !running;
        document.body.dataset.waiting = now ? "yes" : "no";
    }

    function takeMessage(event) {
        const message = event.data;
        switch (message.kind) {
            case "palette":
                takePalette(message.rgb);
                break;
            case "frame":
                takeFrame(message.pixels);
                break;
            case "progress":
                // The progress and what the program waits for ("press a key to finish"), as
                // the status line's sentence.
                progressText = message.text.charAt(0).toUpperCase() + message.text.slice(1);
                if (progressText) document.body.dataset.waitShown = "no";
                setWaiting(/press a key/i.test(progressText));
                showStatus();
                break;
            case "typed":
                if (typedLines.length < 3) typedLines.push(message.text);
                break;
            case "answer-head":
            case "answer-length":
                takeAnswerHead(message);
                break;
            case "end":
                endRun(endText(message.status, message.errors),
                       {status: message.status, answer: message.answer});
                break;
            case "crash":
                endRun(`The program stopped unexpectedly: ${message.text}`);
                break;
            default:
                break;  // nothing else comes from the worker
        }
    }

    function sendKeys(keys) {
        if (worker && running && keys.length) worker.postMessage({kind: "keys", keys});
    }

    // The printable characters of a text as the keys that type them; anything else is dropped.
    function characterKeys(text) {
        const keys = [];
        for (const character of text) {
            const code = character.charCodeAt(0);
            if (character.length === 1 && code >= 32 && code < 127) keys.push({character: code});
        }
        return keys;
    }

    // ?top=&bottom=&places=: the answers typed ahead, each and its Enter, as on the command line;
    // fewer give fewer, and the rest are asked for.
    function addressKeys() {
        const keys = [];
        for (const name of ["top", "bottom", "places"]) {
            if (!parameters.has(name)) break;
            keys.push(...characterKeys(parameters.get(name)), {name: "Enter", modifiers: 0});
        }
        return keys;
    }

    // The program and its start message: its files beside the page, or in the single file.
    function startWorker() {
        const start = {kind: "start", answerLimit, wait: parameters.get("wait")};
        const carried = document.getElementById("longdiv-program");
        if (!carried) return {worker: new Worker(pageScript ? pageScript.src : "longdiv-page.js"), start};
        const bytes = (id) => Uint8Array.from(atob(document.getElementById(id).textContent.trim()),
                                              (character) => character.charCodeAt(0));
        start.program = new TextDecoder().decode(bytes("longdiv-program"));
        start.wasmBinary = bytes("longdiv-wasm");
        const source = new Blob([pageScript.textContent], {type: "text/javascript"});
        return {worker: new Worker(URL.createObjectURL(source)), start};
    }

    function startRun() {
        if (worker) worker.terminate();
        worker = null;
        if (answerUrl) URL.revokeObjectURL(answerUrl);
        answerUrl = null;
        answerBytes = null;
        answerHead = new Uint8Array(0);
        typedLines = [];
        answerLink.hidden = true;
        answerLink.removeAttribute("href");
        answerBox.hidden = true;
        linkButton.hidden = true;
        copyButton.disabled = true;
        progressText = "";
        pendingFrame = null;
        context.fillStyle = "#000";
        context.fillRect(0, 0, screenWidth, screenHeight);
        running = true;
        stopButton.disabled = false;
        for (const button of keyButtons) button.disabled = false;
        setWaiting(false);
        document.body.dataset.state = "running";
        delete document.body.dataset.exitStatus;
        delete document.body.dataset.waitShown;
        showStatus();
        let start;
        try {
            ({worker, start} = startWorker());
        } catch (refused) {
            endRun("The program cannot start here: open longdiv.html, or serve this folder over " +
                   "http (for example python3 -m http.server --bind 127.0.0.1) and open it there " +
                   `(${refused.message})`);
            return;
        }
        worker.onmessage = takeMessage;
        worker.onerror = (event) => {
            if (running) endRun(`The program stopped unexpectedly: ${event.message || "no worker"}`);
        };
        worker.postMessage(start);
        if (++runs === 1) sendKeys(addressKeys());
        canvas.focus({preventScroll: true});
    }

    // The key as the program's display takes it: a printable character typed without Ctrl or
    // Alt as its code, any other key by its name with the modifiers held. A key the system's
    // input method handles (a phone's keyboard, a composition) comes as text through the input.
    function pageKey(event) {
        if (event.isComposing || event.keyCode === 229) return null;
        if (event.key === "Unidentified" || event.key === "Process" || event.key === "Dead") return null;
        const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0);
        if (event.metaKey) return null;  // the host's own shortcuts
        if (event.key.length === 1) {
            const code = event.key.charCodeAt(0);
            if (event.ctrlKey || event.altKey) return {name: event.key.toLowerCase(), modifiers};
            return code >= 32 && code < 127 ? {character: code} : null;
        }
        // F11 and F12 give no key on the PC: left to the browser, as are the lone modifiers.
        if (["F11", "F12", "Shift", "Control", "Alt", "Meta", "CapsLock", "NumLock"].includes(event.key))
            return null;
        return {name: event.key, modifiers};
    }

    document.addEventListener("keydown", (event) => {
        if (!running || !worker) return;
        const onControl = event.target.closest && event.target.closest("button, a");
        if (onControl && (event.key === "Enter" || event.key === " ")) return;
        const key = pageKey(event);
        if (!key) return;
        event.preventDefault();
        sendKeys([key]);
    });

    // The text input: what a phone's keyboard (or any input method) types into it becomes the
    // keys that type it, and the input stays empty. Text composed in several steps is taken
    // when the composition ends.
    const enterKey = {name: "Enter", modifiers: 0}, backspaceKey = {name: "Backspace", modifiers: 0};
    typing.addEventListener("beforeinput", (event) => {
        if (event.isComposing || event.inputType === "insertCompositionText") return;
        if (event.inputType === "insertText" || event.inputType === "insertReplacementText" ||
            event.inputType === "insertFromPaste") {
            event.preventDefault();
            sendKeys(characterKeys(event.data ?? (event.dataTransfer ? event.dataTransfer.getData("text/plain") : "")));
        } else if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
            event.preventDefault();
            sendKeys([enterKey]);
        } else if (event.inputType === "deleteContentBackward") {
            event.preventDefault();
            sendKeys([backspaceKey]);
        }
    });
    // What still reached the input (a browser whose input events cannot be cancelled, a
    // composition's end) is taken from its value, once.
    function takeTyped() {
        if (!typing.value) return;
        sendKeys(characterKeys(typing.value));
        typing.value = "";
    }
    typing.addEventListener("input", (event) => {
        if (!event.isComposing) takeTyped();
    });
    typing.addEventListener("compositionend", takeTyped);

    // A tap on the screen or the status line brings up the keyboard; at a wait it is a key too.
    typing.addEventListener("click", () => {
        if (waiting && running) sendKeys([enterKey]);
    });
    statusLine.addEventListener("click", () => typing.focus({preventScroll: true}));

    // The key buttons keep the focus where it is, so that a phone's keyboard stays up.
    const buttonKeys = {"key-enter": enterKey, "key-backspace": backspaceKey,
                        "key-escape": {name: "Escape", modifiers: 0}, "key-any": enterKey};
    for (const button of keyButtons) {
        button.addEventListener("pointerdown", (event) => event.preventDefault());
        button.addEventListener("click", () => sendKeys([buttonKeys[button.id]]));
    }

    stopButton.addEventListener("click", () => {
        if (worker && running) worker.postMessage({kind: "stop"});
        canvas.focus({preventScroll: true});
    });
    newRunButton.addEventListener("click", startRun);
    pictureButton.addEventListener("click", () => {
        canvas.toBlob((blob) => {
            const link = document.createElement("a");
            link.href = URL.createObjectURL(blob);
            link.download = "longdiv.png";
            link.click();
            setTimeout(() => URL.revokeObjectURL(link.href), 10000);
        }, "image/png");
        canvas.focus({preventScroll: true});
    });
    copyButton.addEventListener("click", async () => {
        if (!answerBytes) return;
        const digits = answerDigits(answerBytes);
        const copied = digits && await copyText(digits.text);
        copyButton.textContent = copied ? "Copied" : "Copy digits (refused)";
        setTimeout(() => (copyButton.textContent = "Copy digits"), 2000);
    });
    linkButton.addEventListener("click", async () => {
        const link = new URL(location.href);
        link.search = "";
        link.hash = "";
        typedLines.forEach((line, index) => link.searchParams.set(["top", "bottom", "places"][index], line));
        const copied = await copyText(link.href);
        linkButton.dataset.link = link.href;
        linkButton.textContent = copied ? "Link copied" : "Link to this division (refused)";
        setTimeout(() => (linkButton.textContent = "Link to this division"), 2000);
    });

    // Offline after one visit, and installable: the files kept by the page's service worker.
    if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol) &&
        !document.getElementById("longdiv-program")) {
        navigator.serviceWorker.register("service-worker.js").catch(() => {});
    }

    window.addEventListener("resize", fitCanvas);
    fitCanvas();
    startRun();
}
