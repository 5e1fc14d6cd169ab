// The page on every screen it is made for (a phone upright and on its side, a tablet upright
// and on its side, a desktop window): the prompt as page text large enough to read, the hint
// to tap by the screen, controls a finger can hit, the answer in view at the end with nothing
// cut off, Enter above a phone's keyboard, the zoom, the counts at every wait, and no
// accessibility violation (axe-core) at the start, mid-run and the end.
//
// Run by ctest when a web build exists; by hand:
//   LONGDIV_SITE=build-web/site node --test tests/web/screens-test.js
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const {after, before, test} = require("node:test");
const driver = require("./page-driver.js");

let server, browser;
driver.useSiteAndBrowser(before, after, (startedServer, startedBrowser) => {
    server = startedServer;
    browser = startedBrowser;
});

const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Every violation axe-core finds on the page as it is now, as "rule: count".
async function axeViolations(page) {
    await page.evaluate(axeSource);
    return page.evaluate(async () => {
        const found = await window.axe.run(document, {resultTypes: ["violations"]});
        return found.violations.map((violation) => `${violation.id}: ${violation.nodes.length}`);
    });
}

// The boxes of the visible elements the selector finds, with the viewport and the page's width.
function boxes(page, selector) {
    return page.evaluate((selector) => [...document.querySelectorAll(selector)]
        .filter((element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden")
        .map((element) => {
            const {left, top, right, bottom, width, height} = element.getBoundingClientRect();
            return {id: element.id, left, top, right, bottom, width, height};
        }), selector);
}

async function view(page) {
    return page.evaluate(() => ({width: innerWidth, height: innerHeight, scrollX, scrollY,
                                 pageWidth: document.documentElement.scrollWidth}));
}

function inView(box, seen) {
    return box.left >= 0 && box.top >= 0 && box.right <= seen.width + 0.5 && box.bottom <= seen.height + 0.5;
}

async function typeAsTheScreenWants(page, viewport, text) {
    if (viewport.hasTouch) {
        await page.focus("#typing");
        await driver.insertText(page, text);
    } else {
        await driver.typeKeys(page, [text]);
    }
}

test("at every size: the prompt and the typed line as page text of 16 px, the tap hint by the screen", async () => {
    for (const [name, viewport] of Object.entries(driver.viewports)) {
        const page = await driver.openPage(browser, `${server.url}index.html`, {viewport});
        await driver.waitForStatus(page, /^Type the dividend/);
        const hint = await boxes(page, "#tap-hint"), screen = (await boxes(page, "#view"))[0];
        if (viewport.hasTouch) {
            assert.equal(hint.length, 1, `${name}: the tap hint shows`);
            // Beside the screen: just below it, or within the panel beside it.
            const near = hint[0].top - screen.bottom < 120 || hint[0].left >= screen.right - 1;
            assert.ok(near && inView(hint[0], await view(page)), `${name}: ${JSON.stringify({hint, screen})}`);
        } else {
            assert.equal(hint.length, 0, `${name}: no tap hint without touch`);
        }
        await typeAsTheScreenWants(page, viewport, "22");
        await page.waitForFunction(() => document.getElementById("asking").textContent.endsWith("22"));
        const asking = await page.$eval("#asking", (line) => ({
            text: line.textContent, size: parseFloat(getComputedStyle(line).fontSize)}));
        assert.match(asking.text, /^Top #: ?22$/, name);
        assert.ok(asking.size >= 16, `${name}: ${asking.size} px`);
        assert.ok(inView((await boxes(page, "#asking"))[0], await view(page)), name);
        assert.deepEqual(await axeViolations(page), [], `${name} at the start`);
        await page.close();
    }
});

test("at every size: the counts at the waits are the program's; at the end the answer in view, nothing cut, no unusable key", async () => {
    const places = 130000;
    for (const [name, viewport] of Object.entries(driver.viewports)) {
        const page = await driver.openPage(browser, `${server.url}index.html?top=1&bottom=7&places=${places}`,
                                           {viewport});
        await driver.waitForStatus(page, /^Page 1 is full/);
        // The program counts the digits it has made: the first page holds 124,751.
        assert.equal(await page.$eval("#answer-count", (count) => count.textContent),
                     "124,751 decimal digits so far", name);
        assert.deepEqual(await axeViolations(page), [], `${name} mid-run`);
        await driver.typeKeys(page, ["Enter"]);
        await driver.waitForStatus(page, /^Press a key to finish/);
        assert.equal(await page.$eval("#answer-count", (count) => count.textContent), "130,000 decimal digits", name);
        await driver.typeKeys(page, ["Enter"]);
        assert.equal((await driver.waitForEnd(page)).status, 0);
        assert.equal(await page.$eval("#answer-count", (count) => count.textContent), "130,000 decimal digits", name);

        const seen = await view(page);
        assert.equal(seen.scrollY, 0, name);
        assert.ok(seen.pageWidth <= seen.width, `${name}: the page is ${seen.pageWidth} px wide in ${seen.width}`);
        const wanted = await boxes(page, "#status, #copy-digits, #save-answer, #link-division");
        assert.deepEqual(wanted.map((box) => box.id), ["status", "save-answer", "link-division", "copy-digits"], name);
        for (const box of wanted) assert.ok(inView(box, seen), `${name}: ${JSON.stringify(box)} in ${JSON.stringify(seen)}`);
        for (const box of await boxes(page, "button, a"))
            assert.ok(box.left >= 0 && box.right <= seen.width + 0.5, `${name}: ${box.id} cut off sideways`);
        assert.deepEqual(await boxes(page, "#keys button, #stop"), [], `${name}: keys that cannot be used`);
        assert.deepEqual(await axeViolations(page), [], `${name} at the end`);
        await page.close();
    }
});

test("a touch screen gets controls of 44 px; a tablet a screen that fills the width", async () => {
    for (const [name, viewport] of Object.entries(driver.viewports)) {
        if (!viewport.hasTouch) continue;
        const page = await driver.openPage(browser, `${server.url}index.html`, {viewport});
        await driver.waitForStatus(page, /^Type the dividend/);
        for (const box of await boxes(page, "button, #save-answer"))
            assert.ok(box.width >= 44 && box.height >= 44, `${name}: ${JSON.stringify(box)}`);
        const screen = (await boxes(page, "#view"))[0], panel = (await boxes(page, "#panel"))[0];
        if (name === "tablet") assert.ok(screen.width >= viewport.width - 1, `${name}: ${screen.width}`);
        // On its side the screen and the controls beside it share the width.
        if (name === "tablet-side") {
            assert.ok(screen.width >= 0.7 * viewport.width && panel.left >= screen.right - 1 &&
                      panel.right <= viewport.width + 0.5, `${name}: ${JSON.stringify({screen, panel})}`);
        }
        await page.close();
    }
});

test("a phone's keyboard up: with what is seen shrunk to 390 x 450, Enter stays in view", async () => {
    const page = await driver.openPage(browser, `${server.url}index.html`, {viewport: driver.phoneViewport});
    await driver.waitForStatus(page, /^Type the dividend/);
    await page.tap("#typing");  // the screen, which the text input lies over
    assert.equal(await page.evaluate(() => document.activeElement.id), "typing");
    await page.setViewport({...driver.phoneViewport, height: 450});
    await page.waitForFunction(() => visualViewport.height <= 450);
    await page.waitForFunction(() => {
        const seen = visualViewport, enter = document.getElementById("key-enter").getBoundingClientRect();
        return enter.top >= seen.offsetTop && enter.bottom <= seen.offsetTop + seen.height;
    }, {timeout: 5000});
    // It is a key: the line ends.
    await driver.insertText(page, "22");
    await page.tap("#key-enter");
    await driver.waitForStatus(page, /^Type the divisor/);
    await page.close();
});

test("the zoom: 2x and 4x of the screen, moved by a drag that is no key; the screen itself unchanged", async () => {
    const native = driver.runNative(["22", "7", "5"]);
    const page = await driver.openPage(browser, `${server.url}index.html?top=22&bottom=7&places=5`,
                                       {viewport: driver.viewports.desktop});
    await driver.waitForStatus(page, /^Press a key to finish$/);
    // The view's pixel (x, y) against the screen's pixel it should show, at the zoom and the
    // view's top left screen pixel: the count of samples that differ.
    const mismatches = (zoom, left, top) => page.evaluate(async (zoom, left, top) => {
        // The view follows the zoom at the next animation frame.
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        const screen = document.getElementById("screen"), view = document.getElementById("view");
        const have = view.getContext("2d").getImageData(0, 0, view.width, view.height).data;
        const want = screen.getContext("2d").getImageData(0, 0, 640, 480).data;
        const scale = view.width / 640 * zoom;
        let differ = 0;
        for (let y = 0; y < 480 / zoom; y += 3) {
            for (let x = 0; x < 640 / zoom; x += 3) {
                const v = 4 * (Math.floor((y + 0.5) * scale) * view.width + Math.floor((x + 0.5) * scale));
                const s = 4 * ((top + y) * 640 + left + x);
                if (have[v] !== want[s] || have[v + 1] !== want[s + 1] || have[v + 2] !== want[s + 2]) ++differ;
            }
        }
        return differ;
    }, zoom, left, top);
    assert.equal(await mismatches(1, 0, 0), 0);
    await page.click("#zoom");
    assert.equal(await page.$eval("#zoom", (button) => button.textContent), "Zoom 4x");
    // 2x about the middle: the quarter of the screen from (160, 120).
    assert.equal(await mismatches(2, 160, 120), 0);
    // A drag to the left and up by 200 x 100 CSS pixels moves it by 100 x 50 of the screen's.
    const box = (await boxes(page, "#view"))[0];
    await page.mouse.move(box.left + 400, box.top + 300);
    await page.mouse.down();
    await page.mouse.move(box.left + 300, box.top + 250, {steps: 5});
    await page.mouse.move(box.left + 200, box.top + 200, {steps: 5});
    await page.mouse.up();
    assert.equal(await mismatches(2, 260, 170), 0);
    assert.equal(await driver.statusText(page), "Press a key to finish", "the drag was no key");
    await page.click("#zoom");
    assert.equal(await mismatches(4, 340, 230), 0);
    await page.click("#zoom");
    assert.equal(await mismatches(1, 0, 0), 0);
    assert.deepEqual(await driver.canvasMismatches(page, native.pictures[0]), {count: 0, first: null});
    await driver.typeKeys(page, ["x"]);
    assert.equal((await driver.waitForEnd(page)).status, 0);
    await page.close();
    native.remove();
});

test("while the digits run, the count beside the answer is the progress's own", async () => {
    // 1E-300 / 3E-300 takes the general steps: a run of 10^9 places, with the progress shown,
    // that the Stop ends.
    const places = 1000000000;
    const page = await driver.openPage(browser, `${server.url}index.html?top=1E-300&bottom=3E-300&places=${places}&wait=none`);
    await driver.waitForStatusText(page, /^[\d,]+ of [\d,]+ digits/);
    const shown = await page.evaluate(() => ({
        status: document.getElementById("status").textContent,
        count: document.getElementById("answer-count").textContent}));
    const made = Number(shown.status.match(/^([\d,]+) of/)[1].replace(/,/g, ""));
    assert.equal(shown.count, `${made.toLocaleString("en")} decimal digits so far`, JSON.stringify(shown));
    await page.click("#stop");
    const end = await driver.waitForEnd(page);
    assert.equal(end.status, 130);
    // At the end, the digits answer.txt holds: its whole lines.
    const lines = (await driver.savedAnswer(page)).toString("latin1").split("\r\n").slice(6, -1);
    const held = lines.reduce((sum, line) => sum + (line.length - 2) / 2, 0);
    assert.equal(await page.$eval("#answer-count", (count) => count.textContent),
                 `${held.toLocaleString("en")} decimal digits`);
    await page.close();
});
