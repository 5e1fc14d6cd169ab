// The page in headless Chromium, and the native program beside it, for the page's tests and
// its benchmark.
//
//   useSiteAndBrowser(before, after, take)  a test file's site (LONGDIV_SITE) and browser
//   startSite(siteDir)         serves the page's folder on a free port of 127.0.0.1
//   openBrowser()              Chromium from $CHROMIUM or the PATH, headless, a fresh profile
//   openPage(browser, url)     a tab with the page loaded and its program started (a viewport
//                              and a time zone of its own if asked)
//   typeKeys(page, keys)       keys as a user presses them ("22", "Enter", "Backspace", ...)
//   insertText(page, text)     text as a phone's keyboard types it: into the focus, no key events
//   waitForStatus(page, re)    until the status line matches, and the canvas shows that wait
//   waitForStatusText(page, re) until the status line matches once, however briefly
//   canvasMismatches(page, png) pixels of the canvas that differ from a PNG's
//   savedAnswer(page)          the bytes the "Save answer.txt" link offers, or null
//   runNative(inputs)          the native program on the same inputs: answer.txt and pictures
"use strict";

const childProcess = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const puppeteer = require("puppeteer-core");
const {findChromium} = require("./find-chromium.js");

const contentTypes = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".wasm": "application/wasm",
    ".txt": "text/plain; charset=utf-8",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
};

// A plain static server, as any would serve the folder.
function startSite(siteDir) {
    siteDir = path.resolve(siteDir);
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, "http://site").pathname);
        const file = path.join(siteDir, name === "/" ? "index.html" : name);
        if (!file.startsWith(siteDir)) {
            response.writeHead(403).end();
            return;
        }
        fs.readFile(file, (failure, bytes) => {
            if (failure) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, {
                "Content-Type": contentTypes[path.extname(file)] || "application/octet-stream",
            });
            response.end(bytes);
        });
    });
    return new Promise((resolve) => {
        server.listen(0, "127.0.0.1", () => {
            resolve({url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()});
        });
    });
}

async function openBrowser() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "longdiv-chromium-"));
    const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   // A hidden tab's timers are slowed down; the page's worker must not be.
                   "--disable-background-timer-throttling", "--disable-renderer-backgrounding"];
    if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
    const browser = await puppeteer.launch({
        executablePath: findChromium(), headless: true, args: flags, userDataDir: profile,
        protocolTimeout: 900000,  // a wait for a long run's end is one call
    });
    const close = browser.close.bind(browser);
    browser.close = async () => {
        await close();
        fs.rmSync(profile, {recursive: true, force: true});
    };
    return browser;
}

async function openPage(browser, url, {viewport = {width: 1024, height: 768, deviceScaleFactor: 1},
                                       timezone = null} = {}) {
    const page = await browser.newPage();
    page.problems = [];
    page.on("pageerror", (failure) => page.problems.push(failure.message));
    // A phone's profile (isMobile, hasTouch) or a plain window.
    await page.setViewport(viewport);
    if (timezone) await page.emulateTimezone(timezone);
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state === "running");
    return page;
}

// Each item is text to type character by character, the name of one key, or a key with
// modifiers held ("Control+b", "Shift+F1").
const keyNames = new Set(["Enter", "Backspace", "Escape", "ArrowLeft", "ArrowRight", "ArrowUp",
                          "ArrowDown", "Home", "End", "Delete", "Insert", "PageUp", "PageDown",
                          "Tab", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
                          "F11", "F12"]);
async function typeKeys(page, keys) {
    for (const key of keys) {
        const parts = key.length > 1 ? key.split("+") : [key];
        const name = parts.pop();
        if (parts.length > 0) {
            for (const modifier of parts) await page.keyboard.down(modifier);
            await page.keyboard.press(name);
            for (const modifier of parts.reverse()) await page.keyboard.up(modifier);
        } else if (keyNames.has(key)) {
            await page.keyboard.press(key);
        } else {
            await page.keyboard.type(key);
        }
    }
}

// Text typed as a phone's keyboard types it: into the focused input, no key events.
async function insertText(page, text) {
    const session = await page.createCDPSession();
    await session.send("Input.insertText", {text});
    await session.detach();
}

function statusText(page) {
    return page.$eval("#status", (line) => line.textContent);
}

// Until the status line matches and, for a wait, the frame of that wait is on the canvas.
async function waitForStatus(page, pattern, timeout = 60000) {
    await page.waitForFunction((source, flags) => {
        const shown = document.body.dataset.waitShown;
        return new RegExp(source, flags).test(document.getElementById("status").textContent) &&
               shown !== "no";
    }, {timeout, polling: 50}, pattern.source, pattern.flags);
    return statusText(page);
}

// Every change of the status line is looked at, so a text that shows only for a moment (a
// progress line that the next page wait replaces) is still seen.
async function waitForStatusText(page, pattern, timeout = 60000) {
    await page.waitForFunction((source, flags) => {
        return new RegExp(source, flags).test(document.getElementById("status").textContent);
    }, {timeout, polling: "mutation"}, pattern.source, pattern.flags);
}

async function waitForEnd(page, timeout = 60000) {
    await page.waitForFunction(() => document.body.dataset.state === "ended", {timeout, polling: 50});
    return {
        status: Number(await page.evaluate(() => document.body.dataset.exitStatus)),
        text: await statusText(page),
    };
}

// The canvas against a PNG (the native program's picture), pixel by pixel in RGBA: the count
// of differing pixels and the first of them.
async function canvasMismatches(page, pngFile) {
    const dataUrl = `data:image/png;base64,${fs.readFileSync(pngFile).toString("base64")}`;
    return page.evaluate(async (source) => {
        const picture = new Image();
        picture.src = source;
        await picture.decode();
        const width = picture.naturalWidth, height = picture.naturalHeight;
        const scratch = new OffscreenCanvas(width, height).getContext("2d");
        scratch.drawImage(picture, 0, 0);
        const want = scratch.getImageData(0, 0, width, height).data;
        const screen = document.getElementById("screen");
        if (screen.width !== width || screen.height !== height)
            return {count: -1, first: `canvas ${screen.width} x ${screen.height}`};
        const have = screen.getContext("2d").getImageData(0, 0, width, height).data;
        let count = 0, first = null;
        for (let i = 0; i < want.length; i += 4) {
            if (want[i] === have[i] && want[i + 1] === have[i + 1] && want[i + 2] === have[i + 2])
                continue;
            if (count++ === 0) {
                first = `pixel (${(i / 4) % width}, ${Math.floor(i / 4 / width)}): ` +
                        `page ${have.slice(i, i + 3)} picture ${want.slice(i, i + 3)}`;
            }
        }
        return {count, first};
    }, dataUrl);
}

// The bytes behind the answer.txt link, or null when the page offers none.
async function savedAnswer(page) {
    const offered = await page.$eval("#save-answer", (link) => ({
        hidden: link.hidden, href: link.href, download: link.getAttribute("download"),
    }));
    if (offered.hidden || !offered.href) return null;
    if (offered.download !== "answer.txt") throw new Error(`the link saves "${offered.download}"`);
    const bytes = await page.evaluate(async (href) => {
        const response = await fetch(href);
        return Array.from(new Uint8Array(await response.arrayBuffer()));
    }, offered.href);
    return Buffer.from(bytes);
}

// The native program with the inputs as standard input, in a scratch folder: its answer.txt
// (null when none was made), its pictures in order (unless pictures is false), its exit status,
// its standard error and how long it ran.
function runNative(inputs, {pictures: savePictures = true} = {}) {
    if (!process.env.LONGDIV_BINARY) throw new Error("LONGDIV_BINARY must name the native longdiv");
    // The run's folder is a scratch one: a path relative to where this was started is made whole.
    const binary = path.resolve(process.env.LONGDIV_BINARY);
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "longdiv-native-"));
    const pictures = path.join(folder, "pictures");
    fs.mkdirSync(pictures);
    const started = process.hrtime.bigint();
    const run = childProcess.spawnSync(binary, [], {
        cwd: folder, input: inputs.map((line) => `${line}\n`).join(""),
        env: {...process.env, LONGDIV_DISPLAY: "none", LONGDIV_PICTURES: savePictures ? pictures : ""},
        maxBuffer: 1 << 20,
    });
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    const answerFile = path.join(folder, "answer.txt");
    return {
        folder,
        status: run.status,
        standardError: run.stderr.toString(),
        seconds,
        answer: fs.existsSync(answerFile) ? fs.readFileSync(answerFile) : null,
        pictures: fs.readdirSync(pictures).sort().map((name) => path.join(pictures, name)),
        remove: () => fs.rmSync(folder, {recursive: true, force: true}),
    };
}

// The page waits of a run of n places: the first page holds 124,751 points, each later one
// 125,000, and the run plots n points (n > 2).
function pageWaits(places) {
    return places < 124751 ? 0 : Math.floor((places - 124751) / 125000) + 1;
}

// answer.txt without its two time lines (the first and the finishing line), as lines.
function withoutTimes(answer) {
    return answer.toString("latin1").split("\r\n").filter((line) => !/^"Time (Started|Finished): /.test(line));
}

// A phone held upright: 390 x 844 CSS pixels at three device pixels each, touch, no keyboard.
const phoneViewport = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};

// The sizes the page is made for: a phone upright and on its side, a tablet upright and on its
// side (touch, two device pixels a CSS pixel), and a desktop window.
const viewports = {
    phone: phoneViewport,
    "phone-side": {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
    tablet: {width: 820, height: 1180, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
    "tablet-side": {width: 1180, height: 820, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
    desktop: {width: 1280, height: 900, deviceScaleFactor: 1},
};

// A test file's site and browser: started before its tests (the site from LONGDIV_SITE), handed
// to take, and closed after them.
function useSiteAndBrowser(before, after, take) {
    let server, browser;
    before(async () => {
        const site = process.env.LONGDIV_SITE;
        if (!site) throw new Error("LONGDIV_SITE must name the page's folder (build-web/site)");
        server = await startSite(site);
        browser = await openBrowser();
        take(server, browser);
    });
    after(async () => {
        if (browser) await browser.close();
        if (server) server.close();
    });
}

module.exports = {
    phoneViewport, viewports, useSiteAndBrowser, startSite, openBrowser, openPage, typeKeys, insertText,
    statusText, waitForStatus, waitForStatusText, waitForEnd,
    canvasMismatches, savedAnswer, runNative, pageWaits, withoutTimes,
};
