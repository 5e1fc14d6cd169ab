// longdiv's worker: runs the program (longdiv.js and longdiv.wasm) for the page and is
// `longdivPage`, the far side of the program's web display (platform/displays/WebDisplay.cpp):
// the queue of keys, the Stop, and the posts to the page. It also keeps answer.txt's memory
// (answer-memory.js).
//
// Messages from the page: start (the answer limit, the wait setting, and in the single-file
// page the program's text and WebAssembly), keys, frame-shown (a frame buffer given
// back), stop. To the page: palette, frame and progress (each with the count of digits made),
// prompt, editing and typed (the line editor's), digits (the first of them as they come), end
// (with answer.txt and its digits), crash.
import {limitFileMemory, makeMemoryReady} from "./answer-memory.js";

// The digits the page shows as text: the first 10,000. It shows every digit the digits
// messages bring, and no other: the end's, all of them, are for Copy digits.
const digitsShown = 10000;

// The worker's state: the program, the wait in progress, the frames out, the answer's head.
const worker = {
    program: null,   // the program's module, once made
    wake: null,      // ends the key wait in progress, when the program sleeps in one
    goOn: null,      // resumes the digits once the worker has taken its messages
    channel: new MessageChannel(),
    errors: [],      // the program's standard error, handed over with the end
    // Frame buffers the page has shown and sent back, for the next frames: a frame is copied
    // only when the page is ready to show it, except a wait's, which is always sent.
    spareFrames: [],
    framesOut: 0,
    answerNode: null,
    digitsSent: 0,   // of the first digitsShown, those the page has
    crashed: false,
};

// A message through a channel of its own comes back behind the messages already queued for
// the worker, and without the delay of a timer.
worker.channel.port1.onmessage = () => {
    const resume = worker.goOn;
    worker.goOn = null;
    if (resume) resume();
};
function takeQueuedMessages(resolve) {
    worker.goOn = resolve;
    worker.channel.port2.postMessage(0);
}

const page = self.longdivPage = {
    keys: [],
    stopAsked: false,
    digitsMade: 0,  // as the program counts them, set before each frame and progress text
    postPalette(rgb) {
        postMessage({kind: "palette", rgb});
    },
    // waiting: a wait's frame whose key has not come (the display asks this before it posts).
    postFrame(surface, waiting) {
        if (worker.framesOut > 0 && !waiting) return;
        const pixels = worker.spareFrames.pop() || new Uint8Array(surface.length);
        pixels.set(surface);
        ++worker.framesOut;
        postMessage({kind: "frame", pixels, made: page.digitsMade}, [pixels.buffer]);
        postDigitsShown();
    },
    postText(kind, text) {
        postMessage({kind, text, made: page.digitsMade});
    },
    waitForMessage(milliseconds) {
        return new Promise((resolve) => {
            const timer = setTimeout(() => {
                worker.wake = null;
                resolve();
            }, milliseconds);
            // Woken by the first message, it takes the messages queued behind it too (keys
            // typed ahead come one a message) before the program goes on.
            worker.wake = () => {
                clearTimeout(timer);
                worker.wake = null;
                takeQueuedMessages(resolve);
            };
            makeMemoryReady(() => worker.wake !== null);
        });
    },
    takeMessages() {
        return new Promise(takeQueuedMessages);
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

// answer.txt as the program has written it so far, or null before it is made.
function answerBytes() {
    if (!worker.answerNode) {
        try {
            worker.answerNode = worker.program.FS.lookupPath("answer.txt").node;
        } catch (missing) {
            return null;
        }
    }
    const node = worker.answerNode;
    return node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
}

// The digits of places from to to (from 1) out of the file's bytes, where the program's layout
// of its lines puts them (app/WebAnswer.h): a line's digits lie one place's text apart.
function digitsOf(bytes, from, to) {
    const program = worker.program, digits = new Uint8Array(Math.max(0, to - from + 1));
    for (let place = from, at = 0; place <= to;) {
        const first = program._longdivDigitOffset(place);
        const count = Math.min(program._longdivPlacesLeftInLine(place), to - place + 1);
        const step = count > 1 ? program._longdivDigitOffset(place + 1) - first : 0;
        for (let i = 0; i < count; ++i) digits[at++] = bytes[first + i * step];
        place += count;
    }
    return digits;
}

// The places whose digits the file holds: the most, up to made, whose digit lies in it (the
// file takes whole lines only).
function placesInFile(bytes, made) {
    let low = 0, high = made;
    while (low < high) {
        const middle = Math.ceil((low + high) / 2);
        if (worker.program._longdivDigitOffset(middle) < bytes.length) low = middle;
        else high = middle - 1;
    }
    return low;
}

// The integer part's text: the line that ends where the digit lines begin.
function integerText(bytes) {
    const end = worker.program._longdivDigitLinesStart() - 2;  // before its CR LF
    const start = bytes.lastIndexOf(10, end - 1) + 1;
    // A copy: the file's memory can be a buffer that grows, which no decoder takes.
    return new TextDecoder("latin1").decode(bytes.slice(start, end));
}

// The digits of the first digitsShown that the file has gained since the last post.
function postNewDigits() {
    if (worker.digitsSent >= digitsShown) return;
    const bytes = answerBytes();
    if (!bytes || page.digitsMade < 1) return;
    const held = placesInFile(bytes, Math.min(page.digitsMade, digitsShown));
    if (held <= worker.digitsSent) return;
    const digits = digitsOf(bytes, worker.digitsSent + 1, held);
    postMessage({kind: "digits", integer: worker.digitsSent === 0 ? integerText(bytes) : null,
                 digits: new TextDecoder("latin1").decode(digits)});
    worker.digitsSent = held;
}

// The digits on the page are for the eye: a failure there must not end the run.
function postDigitsShown() {
    try {
        postNewDigits();
    } catch (failure) {
        worker.digitsSent = digitsShown;
        console.error("longdiv: the page shows no more digits:", failure);
    }
}

self.onmessage = (event) => {
    const message = event.data;
    if (message.kind === "keys") {
        page.keys.push(...message.keys);
    } else if (message.kind === "frame-shown") {
        --worker.framesOut;
        if (worker.spareFrames.length < 2) worker.spareFrames.push(message.pixels);
    } else if (message.kind === "stop") {
        page.stopAsked = true;
    } else if (message.kind === "start") {
        start(message).catch((failure) => {
            if (!isExit(failure)) crashed(failure);
        });
    }
    if (worker.wake) worker.wake();
};

// The program's module: beside this script when served; in the single-file page its text,
// made a module of the worker's own (a page opened from the disk has no origin to share
// addresses with its worker).
async function programFactory(programText) {
    if (!programText) return (await import("./longdiv.js")).default;
    const source = URL.createObjectURL(new Blob([programText], {type: "text/javascript"}));
    try {
        return (await import(source)).default;
    } finally {
        URL.revokeObjectURL(source);
    }
}

// The program's WebAssembly compiled once, for the warm-up and the run alike; null where it
// cannot be had here, and the program then loads it itself.
async function compileProgram(wasmBinary) {
    try {
        if (wasmBinary) return await WebAssembly.compile(wasmBinary);
        const response = await fetch("longdiv.wasm");  // beside this script, as the program finds it
        return await WebAssembly.compile(await response.arrayBuffer());
    } catch (failure) {
        return null;
    }
}

// Two short runs of the program with no display, before the page's own: the browser's engine
// compiles a function in its optimised form only once it has run a while, and then beside the
// run, and a function already running goes on in its first form. The digit loop is entered once
// a run, so without these runs a run of 10^7 places of 1 / 7 made most of its digits in the
// first form (0.045 s against 0.023 s, best of 8 in turns). Their instances share the run's
// compiled module, and with it the optimised code; their files are their own.
const warmUpRuns = [["1", "7", "300000"], ["0.1", "0.3", "300000"]];
async function warmUp(createProgram, instantiateWasm) {
    for (const inputs of warmUpRuns) {
        await new Promise((resolve) => {
            createProgram({
                arguments: ["-q", "-o", "warm-up.txt", ...inputs],
                print: () => {},
                printErr: () => {},
                preRun: [(made) => {
                    made.ENV.LONGDIV_DISPLAY = "none";
                    made.ENV.LONGDIV_WAIT = "none";
                }],
                instantiateWasm,
                locateFile: (name) => name,  // its WebAssembly is the one compiled above
                onExit: resolve,
                onAbort: resolve,
            }).catch(resolve);  // an optimisation: whatever fails, the page's run goes on
        });
    }
}

async function start({answerLimit, wait, program, wasmBinary}) {
    const createProgram = await programFactory(program);
    const compiled = await compileProgram(wasmBinary);
    const instantiateWasm = compiled && ((imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
    });
    if (instantiateWasm) await warmUp(createProgram, instantiateWasm);
    const settings = {
        print: () => {},  // the program writes nothing else on standard output here
        printErr: (text) => worker.errors.push(text),
        preRun: [(made) => {
            worker.program = made;
            made.ENV.LONGDIV_DISPLAY = "web";
            if (wait === "none") made.ENV.LONGDIV_WAIT = "none";
            limitFileMemory(made, answerLimit);
        }],
        onExit: ended,
        onAbort: crashed,
    };
    if (instantiateWasm) settings.instantiateWasm = instantiateWasm;
    if (wasmBinary) {
        settings.wasmBinary = wasmBinary;
        // The program would find its WebAssembly beside its own address, which here is a Blob's
        // and has nothing beside it: the bytes it is handed are used instead.
        settings.locateFile = (name) => name;
    }
    await createProgram(settings);
}

// The program failed to start or stopped without its exit: said once.
function crashed(what) {
    if (worker.crashed) return;
    worker.crashed = true;
    postMessage({kind: "crash", text: String(what)});
}

// The end: answer.txt (null when the run ended before it was made) and, once its header was
// written, the digits it holds, each as one byte.
function ended(status) {
    postDigitsShown();  // those written since the last frame, before the end that shows them
    const bytes = answerBytes();
    const answer = bytes ? bytes.slice() : null;
    let integer = null, digits = null;
    if (answer && page.digitsMade >= 1) {
        digits = digitsOf(answer, 1, placesInFile(answer, page.digitsMade));
        integer = integerText(answer);
    }
    // Where the digits repeat, as the program says it at a normal end ("the digits repeat from
    // place 1, every 6 places"), or "".
    const said = worker.errors.find((line) => line.startsWith("longdiv: the digits repeat "));
    const repetend = said ? said.slice("longdiv: ".length) : "";
    postMessage({kind: "end", status, errors: worker.errors, answer, integer, digits, repetend},
                [answer, digits].filter(Boolean).map((array) => array.buffer));
}
