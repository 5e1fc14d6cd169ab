// longdiv's page: the canvas, the keys, the status line and the run's files.
//
// One script with two halves. In the page (index.html) it draws the frames the program posts,
// sends the keys and the Stop, says in the status line what the program waits for, and offers
// answer.txt and the picture when the run ends. In the worker it starts (the same file) it runs
// the program (longdiv.js and longdiv.wasm) and is `longdivPage`, the far side of the program's
// web display (platform/displays/WebDisplay.cpp): the queue of keys, the Stop, and the posts to the page.
"use strict";

const screenWidth = 640, screenHeight = 480;

// answer.txt lives in the worker's memory; beyond this size a write fails as out of memory
// (run-time error 7) rather than take the tab's memory. 256 MiB: about 1.3 * 10^8 places.
const defaultAnswerLimit = 256 * 1024 * 1024;

// This script's own address: the worker runs the same file.
const pageScript = typeof document !== "undefined" && document.currentScript
    ? document.currentScript.src : "longdiv-page.js";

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

    const page = self.longdivPage = {
        keys: [],
        stopAsked: false,
        postPalette(rgb) {
            postMessage({kind: "palette", rgb});
        },
        postFrame(pixels) {
            postMessage({kind: "frame", pixels}, [pixels.buffer]);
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
                wake = () => {
                    clearTimeout(timer);
                    wake = null;
                    resolve();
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

    self.onmessage = (event) => {
        const message = event.data;
        if (message.kind === "key") {
            page.keys.push(message.key);
        } else if (message.kind === "stop") {
            page.stopAsked = true;
        } else if (message.kind === "start") {
            start(message.answerLimit || defaultAnswerLimit);
        }
        if (wake) wake();
    };

    function start(answerLimit) {
        self.Module = {
            print: (text) => postMessage({kind: "output", text}),
            printErr: (text) => {
                errors.push(text);
                postMessage({kind: "error", text});
            },
            preRun: [() => {
                self.Module.ENV.LONGDIV_DISPLAY = "web";
                limitFileMemory(answerLimit);
            }],
            onExit: ended,
            onAbort: (what) => postMessage({kind: "crash", text: String(what)}),
        };
        importScripts("longdiv.js");
    }

    // A file grows by doubling up to the limit: the file system's own growth by an eighth past
    // 1 MB copied the whole file again and again, most of a long run's time. A file that would
    // grow past the limit, or past what the browser can allocate, fails its write with ENOMEM
    // instead of ending the worker.
    function limitFileMemory(limit) {
        const memfs = self.Module.MEMFS, fs = self.Module.FS;
        const expand = memfs.expandFileStorage;
        const outOfMemory = 48;  // ENOMEM
        memfs.expandFileStorage = function (node, capacity) {
            if (capacity > limit) throw new fs.ErrnoError(outOfMemory);
            const held = node.contents ? node.contents.length : 0;
            const doubled = Math.min(limit, Math.max(capacity, 2 * held));
            for (const asked of doubled > capacity ? [doubled, capacity] : [capacity]) {
                try {
                    return expand.call(this, node, asked);
                } catch (failure) {
                    if (!(failure instanceof RangeError)) throw failure;
                }
            }
            throw new fs.ErrnoError(outOfMemory);
        };
    }

    function ended(status) {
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

function runPage() {
    const canvas = document.getElementById("screen");
    const context = canvas.getContext("2d", {alpha: false});
    const statusLine = document.getElementById("status");
    const stopButton = document.getElementById("stop");
    const pictureButton = document.getElementById("save-picture");
    const newRunButton = document.getElementById("new-run");
    const answerLink = document.getElementById("save-answer");
    const parameters = new URLSearchParams(location.search);
    const answerLimit = Number(parameters.get("answer-limit")) || defaultAnswerLimit;

    const image = context.createImageData(screenWidth, screenHeight);
    const imageWords = new Uint32Array(image.data.buffer);
    const colours = new Uint32Array(16);
    let worker = null, running = false;
    let progressText = "", answerUrl = null;

    // The screen at the largest whole scale of device pixels that fits, without smoothing.
    function fitCanvas() {
        const ratio = window.devicePixelRatio || 1;
        const spareHeight = document.body.scrollHeight - canvas.offsetHeight;
        const width = (document.documentElement.clientWidth - 16) * ratio;
        const height = (window.innerHeight - spareHeight - 8) * ratio;
        const scale = Math.max(1, Math.floor(Math.min(width / screenWidth, height / screenHeight)));
        canvas.style.width = `${screenWidth * scale / ratio}px`;
        canvas.style.height = `${screenHeight * scale / ratio}px`;
    }

    function showStatus() {
        if (!running) return;
        statusLine.textContent = progressText || "Dividing\u2026";
    }

    function drawFrame(pixels) {
        for (let i = 0; i < pixels.length; ++i) imageWords[i] = colours[pixels[i] & 15];
        context.putImageData(image, 0, 0);
        // The frame posted after a wait's words is the screen of that wait.
        if (document.body.dataset.waitShown === "no") document.body.dataset.waitShown = "yes";
    }

    function takePalette(rgb) {
        for (let colour = 0; colour < 16; ++colour) {
            const [red, green, blue] = rgb.subarray(3 * colour, 3 * colour + 3);
            colours[colour] = (0xFF << 24 | blue << 16 | green << 8 | red) >>> 0;  // RGBA bytes
        }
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

    function ended(message) {
        running = false;
        stopButton.disabled = true;
        statusLine.textContent = endText(message.status, message.errors);
        document.body.dataset.state = "ended";
        document.body.dataset.exitStatus = String(message.status);
        if (message.answer) {
            answerUrl = URL.createObjectURL(new Blob([message.answer], {type: "text/plain"}));
            answerLink.href = answerUrl;
            answerLink.textContent = `Save answer.txt (${message.answer.length.toLocaleString("en")} bytes)`;
            answerLink.hidden = false;
        }
        worker.terminate();
        worker = null;
        newRunButton.focus();
    }

    function takeMessage(event) {
        const message = event.data;
        switch (message.kind) {
            case "palette":
                takePalette(message.rgb);
                break;
            case "frame":
                drawFrame(message.pixels);
                break;
            case "progress":
                // The progress and what the program waits for ("press a key to finish"), as
                // the status line's sentence.
                progressText = message.text.charAt(0).toUpperCase() + message.text.slice(1);
                if (progressText) document.body.dataset.waitShown = "no";
                showStatus();
                break;
            case "end":
                ended(message);
                break;
            case "crash":
                running = false;
                statusLine.textContent = `The program stopped unexpectedly: ${message.text}`;
                document.body.dataset.state = "ended";
                break;
            default:
                break;  // the program's standard output and error: kept for the end
        }
    }

    function startRun() {
        if (worker) worker.terminate();
        if (answerUrl) URL.revokeObjectURL(answerUrl);
        answerUrl = null;
        answerLink.hidden = true;
        answerLink.removeAttribute("href");
        progressText = "";
        context.fillStyle = "#000";
        context.fillRect(0, 0, screenWidth, screenHeight);
        running = true;
        stopButton.disabled = false;
        document.body.dataset.state = "running";
        delete document.body.dataset.exitStatus;
        delete document.body.dataset.waitShown;
        showStatus();
        try {
            worker = new Worker(pageScript);
        } catch (refused) {
            // A page opened straight from the disk (file://) may not start a worker.
            running = false;
            stopButton.disabled = true;
            statusLine.textContent = "The program cannot start here: serve this folder over " +
                                     `http (for example python3 -m http.server) and open it there (${refused.message})`;
            document.body.dataset.state = "ended";
            return;
        }
        worker.onmessage = takeMessage;
        worker.onerror = (event) => {
            if (!running) return;
            running = false;
            stopButton.disabled = true;
            statusLine.textContent = `The program stopped unexpectedly: ${event.message || "no worker"}`;
            document.body.dataset.state = "ended";
        };
        worker.postMessage({kind: "start", answerLimit});
        canvas.focus();
    }

    // The key as the program's display takes it: a printable character typed without Ctrl or
    // Alt as its code, any other key by its name with the modifiers held.
    function pageKey(event) {
        if (event.isComposing) return null;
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
        worker.postMessage({kind: "key", key});
    });

    stopButton.addEventListener("click", () => {
        if (worker && running) worker.postMessage({kind: "stop"});
        canvas.focus();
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
        canvas.focus();
    });

    window.addEventListener("resize", fitCanvas);
    fitCanvas();
    startRun();
}
