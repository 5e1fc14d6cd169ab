// The page in headless Chromium against the native program: the same pictures at the waits,
// the same answer.txt (the two time lines aside), the status line, the Stop and the errors.
//
// Run by ctest when a web build exists; by hand:
//   LONGDIV_SITE=build-web/site LONGDIV_BINARY=build/longdiv node --test tests/web/page-test.js
"use strict";

const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const {after, before, test} = require("node:test");
const driver = require("./page-driver.js");

let server, browser;
driver.useSiteAndBrowser(before, after, (startedServer, startedBrowser) => {
    server = startedServer;
    browser = startedBrowser;
});

async function freshPage(query = "", options = {}) {
    return driver.openPage(browser, `${server.url}index.html${query}`, options);
}

// The browser's local time as one number, to compare with answer.txt's time lines.
function pageClock(page) {
    return page.evaluate(() => {
        const now = new Date();
        return Date.UTC(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(),
                        now.getMinutes(), now.getSeconds());
    });
}
function timeLineClock(line) {
    const [, month, day, year, hour, minute, second] =
        line.match(/^"Time (?:Started|Finished): (\d\d)-(\d\d)-(\d{4}) (\d\d):(\d\d):(\d\d)"$/).map(Number);
    return Date.UTC(year, month - 1, day, hour, minute, second);
}

// Types the three answers as a user would, each after its prompt's words.
async function typeInputs(page, [top, bottom, places]) {
    await driver.waitForStatus(page, /^Type the dividend and press Enter$/);
    await driver.typeKeys(page, [top, "Enter"]);
    await driver.waitForStatus(page, /^Type the divisor and press Enter$/);
    await driver.typeKeys(page, [bottom, "Enter"]);
    if (places === undefined) return;
    await driver.waitForStatus(page, /^Type the number of decimal places and press Enter$/);
    await driver.typeKeys(page, [places, "Enter"]);
}

async function assertCanvasIs(page, picture) {
    assert.deepEqual(await driver.canvasMismatches(page, picture), {count: 0, first: null});
}

// The digits of 1 / 7 as answer.txt's digit lines hold them: 251 on the first, 250 on each
// further one.
function sevenths(lineIndex) {
    const count = lineIndex === 0 ? 251 : 250, start = lineIndex === 0 ? 0 : 251 + 250 * (lineIndex - 1);
    let text = "";
    for (let i = start; i < start + count; ++i) text += ` ${"142857"[i % 6]}`;
    return `"${text}"`;
}

test("22 / 7 to 5 places: the final wait's canvas is the native picture, answer.txt its bytes", async () => {
    const native = driver.runNative(["22", "7", "5"]);
    // A time zone far from the host's: the time lines are the browser's local time.
    const page = await freshPage("", {timezone: "Pacific/Kiritimati"});
    const before = await pageClock(page);
    await typeInputs(page, ["22", "7", "5"]);
    await driver.waitForStatus(page, /^Press a key to finish$/);
    assert.equal(native.pictures.length, 1);
    await assertCanvasIs(page, native.pictures[0]);
    assert.equal(await driver.savedAnswer(page), null, "answer.txt is offered once the run ends");

    await driver.typeKeys(page, ["q"]);
    assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"});
    assert.equal(await page.evaluate(() => document.body.dataset.repetend),
                 "the digits repeat from place 1, every 6 places");
    const answer = await driver.savedAnswer(page);
    assert.deepEqual(driver.withoutTimes(answer), driver.withoutTimes(native.answer));
    const after = await pageClock(page);
    const lines = answer.toString("latin1").split("\r\n");
    const started = timeLineClock(lines[0]), finished = timeLineClock(lines.at(-2));
    // The time lines round to the nearest second: up to one second past the clock.
    assert.ok(before <= started && started <= finished && finished <= after + 1000,
              `${lines[0]} ${lines.at(-2)} between ${new Date(before).toISOString()} and ${new Date(after).toISOString()}`);
    assert.deepEqual(page.problems, []);
    native.remove();
});

test("the canvas is shown at the largest whole scale of device pixels that fits, unsmoothed", async () => {
    const cases = [
        {viewport: {width: 800, height: 700, deviceScaleFactor: 1}, devicePixels: 640},
        {viewport: {width: 1400, height: 1200, deviceScaleFactor: 1}, devicePixels: 1280},
        {viewport: {width: 1280, height: 800, deviceScaleFactor: 2}, devicePixels: 1280},
        {viewport: {width: 2600, height: 2200, deviceScaleFactor: 1}, devicePixels: 2560},
    ];
    for (const {viewport, devicePixels} of cases) {
        const page = await freshPage("", {viewport});
        const shown = await page.$eval("#view", (screen) => {
            const box = screen.getBoundingClientRect();
            return {width: box.width * devicePixelRatio, height: box.height * devicePixelRatio,
                    fits: box.bottom <= innerHeight && box.right <= innerWidth,
                    rendering: getComputedStyle(screen).imageRendering};
        });
        assert.deepEqual(shown, {width: devicePixels, height: devicePixels * 3 / 4, fits: true,
                                 rendering: "pixelated"}, JSON.stringify(viewport));
        await page.close();
    }
});

test("keys typed ahead are kept in order, and Backspace, Esc and Left edit the line", async () => {
    const native = driver.runNative(["22", "7", "5"]);
    const page = await freshPage();
    // Everything at once, before the program has asked for anything: the dividend typed wrong
    // and erased with Esc, the divisor's extra digit with Backspace, the places' with Left;
    // then Esc, Backspace and Left on empty lines, which change nothing; then the final key.
    await driver.typeKeys(page, ["Escape", "123", "Escape", "22", "Enter",
                                 "Backspace", "78", "Backspace", "Enter",
                                 "ArrowLeft", "56", "ArrowLeft", "Enter", "x"]);
    assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"});
    assert.deepEqual(driver.withoutTimes(await driver.savedAnswer(page)),
                     driver.withoutTimes(native.answer));
    native.remove();
});

test("the PC keys: the page's keys reach the line editor as the native program's bytes do", async () => {
    // Each dividend is 1, a key, 1: a key the editor takes as a character ends the number at 1,
    // a key that gives nothing on the PC (F11) leaves 11.
    const cases = [
        {page: "F1", native: "\x1bOP"},
        {page: "ArrowRight", native: "\x1b[C"},
        {page: "Control+b", native: "\x02"},
        // Standard input has no bytes for these: like every extended key they end the number at
        // 1, as F1 does; a combination that gave no key would leave 11.
        {page: "Alt+F1", native: "\x1bOP"},
        {page: "Control+ArrowLeft", native: "\x1bOP"},
        {page: "Tab", native: "\t"},
        {page: "F11", native: ""},
    ];
    for (const {page: key, native: bytes} of cases) {
        const native = driver.runNative([`1${bytes}1`, "7", "5"], {pictures: false});
        const page = await freshPage();
        await driver.typeKeys(page, ["1", key, "1", "Enter", "7", "Enter", "5", "Enter", "x"]);
        assert.equal((await driver.waitForEnd(page)).status, 0, key);
        assert.deepEqual(driver.withoutTimes(await driver.savedAnswer(page)),
                         driver.withoutTimes(native.answer), key);
        await page.close();
        native.remove();
    }
});

test("a zero divisor: the message on the canvas, the status line, no answer.txt", async () => {
    const native = driver.runNative(["1", "0", "5"]);
    assert.equal(native.status, 1);
    assert.equal(native.answer, null);
    const page = await freshPage();
    await typeInputs(page, ["1", "0", "5"]);
    await driver.waitForStatus(page, /^Press a key to end$/);
    await assertCanvasIs(page, native.pictures[0]);
    await driver.typeKeys(page, ["Enter"]);
    const end = await driver.waitForEnd(page);
    assert.equal(end.status, 1);
    assert.match(end.text, /^Refused: the divisor is 0/);
    assert.equal(await driver.savedAnswer(page), null);
    // The message stays on the canvas after the end.
    await assertCanvasIs(page, native.pictures[0]);
    native.remove();
});

test("1 / 97 to 130000 places: the page wait, then the second page, as the native pictures", async () => {
    const native = driver.runNative(["1", "97", "130000"]);
    assert.equal(native.pictures.length, 2);
    const page = await freshPage();
    await typeInputs(page, ["1", "97", "130000"]);
    await driver.waitForStatus(page, /^Page 1 is full: press a key$/);
    await assertCanvasIs(page, native.pictures[0]);
    await driver.typeKeys(page, ["Enter"]);
    await driver.waitForStatus(page, /^Press a key to finish$/);
    await assertCanvasIs(page, native.pictures[1]);
    await driver.typeKeys(page, ["Enter"]);
    assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"});
    assert.deepEqual(driver.withoutTimes(await driver.savedAnswer(page)),
                     driver.withoutTimes(native.answer));
    native.remove();
});

test("a dividend of 1E400 overflows: run-time error 6 and its report on the page", async () => {
    const native = driver.runNative(["1E400", "7", "5"]);
    assert.equal(native.status, 6);
    const page = await freshPage();
    await driver.waitForStatus(page, /^Type the dividend/);
    await driver.typeKeys(page, ["1E400", "Enter"]);
    const end = await driver.waitForEnd(page);
    assert.equal(end.status, 6);
    assert.match(end.text, /^Error 6 at pgm-ctr: \d+ \u2014 overflow: /);
    assert.ok(end.text.startsWith(native.standardError.split("\n")[0]), native.standardError);
    assert.equal(await driver.savedAnswer(page), null);
    native.remove();
});

test("Stop ends the run as Ctrl-C does: status 130, every line written kept whole", async () => {
    const page = await freshPage();
    await typeInputs(page, ["1", "7", "1000000000"]);
    await driver.waitForStatus(page, /^Page 1 is full: press a key$/);
    await driver.typeKeys(page, ["Enter"]);
    await driver.waitForStatus(page, /^Page 2 is full: press a key$/);
    await page.click("#stop");
    const end = await driver.waitForEnd(page);
    assert.equal(end.status, 130);
    assert.match(end.text, /^Stopped/);
    const lines = (await driver.savedAnswer(page)).toString("latin1").split("\r\n");
    assert.equal(lines.pop(), "", "the file ends with a whole line");
    assert.deepEqual(lines.slice(1, 6), ['" 1000000000 decimal places."', '""', '" 1 / 7 ="', '""', "0"]);
    // The two pages' digits: 124,751 - 1 + 125,000 = 249,750 decimal digits plotted, of which
    // the file has every complete line (999 lines) and the digits of the next point's line.
    const digitLines = lines.slice(6);
    assert.equal(digitLines.length, 999);
    digitLines.forEach((line, index) => assert.equal(line, sevenths(index), `digit line ${index}`));
    assert.deepEqual(page.problems, []);
});

test("Stop while the digits run ends the run at once, with whole lines", async () => {
    // 400 pages of 1E-300 / 3E-300, their keys typed ahead: seconds of digits, which the Stop
    // cuts. The divisor is below the integer step's range, so the digits take the general steps
    // and the run lasts long enough to be stopped on any machine.
    const places = 124751 + 399 * 125000;
    const page = await freshPage();
    await typeInputs(page, ["1E-300", "3E-300", String(places)]);
    await driver.typeKeys(page, Array(driver.pageWaits(places)).fill("Enter"));
    // The run is under way once the status shows its progress or a page's wait.
    await driver.waitForStatusText(page, new RegExp(`^(\\d+ of ${places} digits, |Page \\d+ is full)`));
    await page.click("#stop");
    const end = await driver.waitForEnd(page, 5000);
    assert.equal(end.status, 130);
    const answer = await driver.savedAnswer(page);
    const lines = answer.toString("latin1").split("\r\n");
    assert.equal(lines.pop(), "", "the file ends with a whole line");
    assert.ok(lines.length - 6 < (places - 251) / 250, `${lines.length} lines: the run was not cut`);
    for (const line of lines.slice(7)) assert.match(line, /^"( \d){250}"$/);
});

test("answer.txt too large for the page's memory: run-time error 7, the lines before it kept", async () => {
    const limit = 200000;
    const page = await freshPage(`?answer-limit=${limit}`);
    await typeInputs(page, ["1", "7", "1000000"]);
    const end = await driver.waitForEnd(page);
    assert.equal(end.status, 7);
    assert.match(end.text, /^Error 7 at pgm-ctr: \d+ \u2014 .*answer.txt does not fit in the page's memory$/);
    const answer = await driver.savedAnswer(page);
    assert.ok(answer.length <= limit && answer.length > limit - 600, `${answer.length} bytes`);
    const lines = answer.toString("latin1").split("\r\n");
    assert.equal(lines.pop(), "");
    lines.slice(6).forEach((line, index) => assert.equal(line, sevenths(index), `digit line ${index}`));
});

// Long runs, each of the digit loop's ways at full speed: the exact rows (1 / 7, and a divisor
// beyond 32 bits, whose blocks take the page's other product), the integer step (0.1 / 0.3, no
// cycle within the run), and the cycle copied from one period back, read back from the page's
// answer.txt (2 / 0.7 repeats with a period of 4,734,348 from place 1,569,480 on, and is copied
// from place 6.5 million on).
for (const inputs of [["0.1", "0.3", "10000000"], ["1", "7", "10000000"], ["2", "0.7", "10000000"],
                      ["1", "9999999967", "1000000"]]) {
    test(`${inputs[2]} places of ${inputs[0]} / ${inputs[1]} finish, with the native bytes`, async () => {
        const native = driver.runNative(inputs, {pictures: false});
        const page = await freshPage();
        await typeInputs(page, inputs);
        await driver.typeKeys(page, Array(driver.pageWaits(Number(inputs[2]))).fill("Enter"));
        await driver.waitForStatus(page, /^Press a key to finish$/, 300000);
        await driver.typeKeys(page, ["Enter"]);
        assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"});
        // Compared by digest: the page hands over 20 MB.
        const pageDigest = await page.evaluate(async () => {
            const bytes = new Uint8Array(await (await fetch(document.getElementById("save-answer").href)).arrayBuffer());
            const first = bytes.indexOf(10) + 1, lastLine = bytes.lastIndexOf(10, bytes.length - 2) + 1;
            const digest = await crypto.subtle.digest("SHA-256", bytes.subarray(first, lastLine));
            return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
        });
        const bytes = native.answer;
        const first = bytes.indexOf(10) + 1, lastLine = bytes.lastIndexOf(10, bytes.length - 2) + 1;
        assert.equal(pageDigest, crypto.createHash("sha256").update(bytes.subarray(first, lastLine)).digest("hex"));
        native.remove();
    });
}
