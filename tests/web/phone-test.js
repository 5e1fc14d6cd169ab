// The page as a phone, a link and a visitor without a network meet it: typing through the text
// input (no key events), the key buttons, a screen that fits, a division in the address, the
// digits on the page, offline after one visit, and the single file opened from the disk.
//
// Run by ctest when a web build exists; by hand:
//   LONGDIV_SITE=build-web/site LONGDIV_BINARY=build/longdiv node --test tests/web/phone-test.js
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {after, before, test} = require("node:test");
const driver = require("./page-driver.js");

const site = process.env.LONGDIV_SITE;
let server, browser;
driver.useSiteAndBrowser(before, after, (startedServer, startedBrowser) => {
    server = startedServer;
    browser = startedBrowser;
});

// A phone upright: 390 x 844 CSS pixels at three device pixels each, touch, no keyboard.
const phone = driver.phoneViewport;

// The digits of answer.txt as one number: the integer part's line, a point, the digit lines
// joined with their quotes and blanks taken out.
function fileDigits(answer) {
    const lines = answer.toString("latin1").split("\r\n");
    const digits = lines.slice(6).filter((line) => /^"( \d)+"$/.test(line)).map((line) => line.replace(/[" ]/g, ""));
    return `${lines[5]}.${digits.join("")}`;
}

async function tapScreen(page) {
    const box = await page.$eval("#view", (screen) => {
        const {x, y, width, height} = screen.getBoundingClientRect();
        return {x: x + width / 2, y: y + height / 2};
    });
    await page.touchscreen.tap(box.x, box.y);
}

test("a phone: the screen is tapped, the answers typed by the input method and the Enter button", async () => {
    const native = driver.runNative(["22", "7", "2000"], {pictures: false});
    const page = await driver.openPage(browser, `${server.url}index.html`, {viewport: phone});
    await browser.defaultBrowserContext().overridePermissions(server.url.slice(0, -1),
                                                              ["clipboard-read", "clipboard-sanitized-write"]);
    // No key events reach the page: anything typed must come through the input.
    await page.evaluate(() => {
        window.keyEvents = 0;
        document.addEventListener("keydown", () => ++window.keyEvents, true);
    });
    const layout = await page.evaluate(() => {
        const screen = document.getElementById("view").getBoundingClientRect();
        const size = (selector) => parseFloat(getComputedStyle(document.querySelector(selector)).fontSize);
        return {screenShare: screen.width / innerWidth, fits: screen.right <= innerWidth,
                status: size("#status"), button: size("#key-enter"),
                rendering: getComputedStyle(document.getElementById("view")).imageRendering};
    });
    assert.ok(layout.screenShare >= 0.95 && layout.fits, JSON.stringify(layout));
    assert.ok(layout.status >= 14 && layout.button >= 14, JSON.stringify(layout));
    assert.equal(layout.rendering, "pixelated");

    await tapScreen(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), "typing");
    for (const [prompt, answer] of [[/^Type the dividend/, "22"], [/^Type the divisor/, "7"],
                                    [/^Type the number of decimal places/, "2000"]]) {
        await driver.waitForStatus(page, prompt);
        await driver.insertText(page, answer);
        await page.tap("#key-enter");
    }
    await driver.waitForStatus(page, /^Press a key to finish$/);
    // The digits are on the page before the end.
    await page.waitForFunction(() => !document.getElementById("answer").hidden);
    assert.match(await page.$eval("#answer-digits", (text) => text.textContent), /^3\.142857142857/);
    // What only an ended run offers is not shown yet.
    assert.deepEqual(await page.evaluate(() => ["save-answer", "link-division"].map(
                         (id) => document.getElementById(id).getClientRects().length)), [0, 0]);
    await tapScreen(page);  // at a wait, a tap on the screen is a key
    assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"});
    const answer = await driver.savedAnswer(page);
    assert.deepEqual(driver.withoutTimes(answer), driver.withoutTimes(native.answer));
    assert.equal(await page.evaluate(() => window.keyEvents), 0);

    // The digits on the page and through "Copy digits" are answer.txt's.
    assert.match(await page.$eval("#answer-count", (count) => count.textContent), /^2,000 decimal digits$/);
    assert.equal(await page.$eval("#answer-digits", (text) => text.textContent), fileDigits(answer));
    await page.tap("#copy-digits");
    await page.waitForFunction(() => document.getElementById("copy-digits").textContent === "Copied");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), fileDigits(answer));
    // "Link to this division": the page's address with the three answers.
    await page.tap("#link-division");
    await page.waitForFunction(() => document.getElementById("link-division").textContent === "Link copied");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
                 `${server.url}index.html?top=22&bottom=7&places=2000`);
    assert.deepEqual(page.problems, []);
    await page.close();
    native.remove();
});

test("a phone: Backspace and Esc buttons edit the line, text composed in steps arrives once", async () => {
    const native = driver.runNative(["22", "7", "5"], {pictures: false});
    const page = await driver.openPage(browser, `${server.url}index.html`, {viewport: phone});
    await tapScreen(page);
    await driver.waitForStatus(page, /^Type the dividend/);
    await driver.insertText(page, "123");
    await page.tap("#key-escape");
    await driver.insertText(page, "229");
    await page.tap("#key-backspace");
    await page.tap("#key-enter");
    await driver.waitForStatus(page, /^Type the divisor/);
    // A composition, as a keyboard that suggests words makes it: the text is taken at its end.
    await page.evaluate(() => {
        const typing = document.getElementById("typing");
        typing.dispatchEvent(new CompositionEvent("compositionstart", {data: ""}));
        typing.value = "7";
        typing.dispatchEvent(new InputEvent("input", {inputType: "insertCompositionText", data: "7", isComposing: true}));
        typing.dispatchEvent(new CompositionEvent("compositionend", {data: "7"}));
        typing.dispatchEvent(new InputEvent("input", {inputType: "insertText", data: "7"}));
    });
    await page.tap("#key-enter");
    await driver.waitForStatus(page, /^Type the number of decimal places/);
    await driver.insertText(page, "5");
    await page.tap("#key-enter");
    await driver.waitForStatus(page, /^Press a key to finish$/);
    await page.tap("#key-any");
    assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"});
    assert.deepEqual(driver.withoutTimes(await driver.savedAnswer(page)), driver.withoutTimes(native.answer));
    await page.close();
    native.remove();
});

test("a division in the address is typed ahead: the answers, then only the final key (or none)", async () => {
    const native = driver.runNative(["22", "7", "5"]);
    const page = await driver.openPage(browser, `${server.url}index.html?top=22&bottom=7&places=5`);
    await driver.waitForStatus(page, /^Press a key to finish$/);
    assert.deepEqual(await driver.canvasMismatches(page, native.pictures[0]), {count: 0, first: null});
    await driver.typeKeys(page, ["x"]);
    assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"});
    assert.deepEqual(driver.withoutTimes(await driver.savedAnswer(page)), driver.withoutTimes(native.answer));
    await page.close();
    native.remove();

    // ?wait=none: the page wait and the final wait go on by themselves, as --no-wait does.
    const longer = driver.runNative(["1", "97", "130000"], {pictures: false});
    const unattended = await driver.openPage(browser,
        `${server.url}index.html?top=1&bottom=97&places=130000&wait=none`);
    assert.deepEqual(await driver.waitForEnd(unattended), {status: 0, text: "Finished"});
    assert.deepEqual(driver.withoutTimes(await driver.savedAnswer(unattended)), driver.withoutTimes(longer.answer));
    await unattended.close();
    longer.remove();

    // Fewer answers give fewer: the places are asked for.
    const asked = await driver.openPage(browser, `${server.url}index.html?top=22&bottom=7`);
    await driver.waitForStatus(asked, /^Type the number of decimal places and press Enter$/);
    await asked.close();
});

test("markup, quotes and line ends in the address are typed as their characters and nothing else", async () => {
    const top = `1<script>window.ran=1</script>"'`, bottom = "7\n9<img src=x onerror=window.ran=2>";
    // The line editor has the printable characters; the line end in the divisor is no Enter.
    const native = driver.runNative([top, "79<img src=x onerror=window.ran=2>", "5"]);
    const query = new URLSearchParams({top, bottom, places: "5"});
    const page = await driver.openPage(browser, `${server.url}index.html?${query}`);
    page.on("dialog", (dialog) => dialog.dismiss());
    await driver.waitForStatus(page, /^Press a key to finish$/);
    assert.deepEqual(await driver.canvasMismatches(page, native.pictures[0]), {count: 0, first: null});
    await driver.typeKeys(page, ["x"]);
    assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"});
    assert.deepEqual(driver.withoutTimes(await driver.savedAnswer(page)), driver.withoutTimes(native.answer));
    assert.deepEqual(await page.evaluate(() => ({ran: window.ran ?? null, images: document.images.length,
                                                 scripts: document.scripts.length})),
                     {ran: null, images: 0, scripts: 1});
    await page.close();
    native.remove();
});

test("?answer-limit: from the first byte; a value that is no number of bytes is named, the default used", async () => {
    const tiny = await driver.openPage(browser, `${server.url}index.html?answer-limit=1`);
    await driver.typeKeys(tiny, ["22", "Enter", "7", "Enter", "5", "Enter"]);
    const end = await driver.waitForEnd(tiny);
    assert.equal(end.status, 7);
    const answer = await driver.savedAnswer(tiny);
    assert.ok(answer === null || answer.length === 0, `${answer && answer.length} bytes`);
    await tiny.close();

    // A run that fails between two frames shows at its end every digit its file kept.
    const small = await driver.openPage(browser, `${server.url}index.html?answer-limit=2000`);
    await driver.typeKeys(small, ["22", "Enter", "7", "Enter", "5000", "Enter"]);
    assert.equal((await driver.waitForEnd(small)).status, 7);
    const kept = await driver.savedAnswer(small);
    assert.match(fileDigits(kept), /^3\.142857\d{700,}$/);
    assert.equal(await small.$eval("#answer-digits", (text) => text.textContent), fileDigits(kept));
    await small.close();

    for (const limit of ["-5", "0", "zz", "1e3"]) {
        const page = await driver.openPage(browser, `${server.url}index.html?answer-limit=${limit}`);
        assert.match(await page.$eval("#notice", (notice) => notice.hidden ? "" : notice.textContent),
                     new RegExp(`^answer-limit=${limit} is not a number of bytes`));
        await driver.typeKeys(page, ["22", "Enter", "7", "Enter", "5", "Enter", "x"]);
        assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"}, limit);
        await page.close();
    }
});

test("offline: after one visit the page opens and runs with the network gone", async () => {
    const native = driver.runNative(["22", "7", "5"], {pictures: false});
    const own = await driver.startSite(site);
    const page = await driver.openPage(browser, `${own.url}index.html`);
    await page.evaluate(() => Promise.race([navigator.serviceWorker.ready, new Promise((resolve, refuse) =>
        setTimeout(() => refuse(new Error("no service worker took the page's files")), 10000))]));
    // The manifest, its icons and the service worker make it installable.
    const session = await page.createCDPSession();
    assert.deepEqual((await session.send("Page.getInstallabilityErrors")).installabilityErrors, []);
    await session.detach();
    own.close();
    await page.setOfflineMode(true);
    // The kept page answers any address of it, a division in the query too.
    await page.goto(`${own.url}index.html?top=22&bottom=7&places=5`);
    await driver.waitForStatus(page, /^Press a key to finish$/);
    await driver.typeKeys(page, ["x"]);
    assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"});
    assert.deepEqual(driver.withoutTimes(await driver.savedAnswer(page)), driver.withoutTimes(native.answer));
    await page.close();
    native.remove();
});

test("the single file longdiv.html runs opened from the disk", async () => {
    const native = driver.runNative(["22", "7", "5"], {pictures: false});
    const page = await driver.openPage(browser, `file://${path.resolve(site, "longdiv.html")}`);
    await driver.typeKeys(page, ["22", "Enter", "7", "Enter", "5", "Enter", "x"]);
    assert.deepEqual(await driver.waitForEnd(page), {status: 0, text: "Finished"});
    assert.deepEqual(driver.withoutTimes(await driver.savedAnswer(page)), driver.withoutTimes(native.answer));
    assert.deepEqual(page.problems, []);
    await page.close();
    native.remove();
});

test("a program that fails as it starts ends the run: the report, Stop and the keys hidden", async () => {
    // The page's folder with a damaged WebAssembly file.
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "longdiv-site-"));
    fs.cpSync(site, folder, {recursive: true});
    fs.writeFileSync(path.join(folder, "longdiv.wasm"), "not a program");
    const damaged = await driver.startSite(folder);
    const page = await browser.newPage();
    try {
        await page.goto(`${damaged.url}index.html`);
        await page.waitForFunction(() => document.body.dataset.state === "ended", {timeout: 30000});
        assert.deepEqual(await page.evaluate(() => ({
            status: document.getElementById("status").textContent.startsWith("The program stopped unexpectedly"),
            stop: document.getElementById("stop").getClientRects().length === 0,
            keys: [...document.querySelectorAll("#keys button")].every((button) => button.getClientRects().length === 0),
        })), {status: true, stop: true, keys: true});
    } finally {
        await page.close();
        damaged.close();
        fs.rmSync(folder, {recursive: true, force: true});
    }
});
