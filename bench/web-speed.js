// Digits a second in the page (headless Chromium) against the native program, whole runs.
//
//   LONGDIV_SITE=build-web/site LONGDIV_BINARY=build/longdiv node bench/web-speed.js [places...]
//
// The page's time runs from the Enter that ends the places to the status line's "Press a key to
// finish" (both stamped inside the page); the native time is the whole process with no display,
// answer.txt in a scratch folder. Best of three runs each. A figure, not a test.
"use strict";

const driver = require("../tests/web/page-driver.js");

const divisions = [["1", "7"], ["0.1", "0.3"]];
const placesList = process.argv.length > 2 ? process.argv.slice(2).map(Number) : [1e6, 1e7];
const tries = 3;

async function pageSeconds(browser, url, [top, bottom], places) {
    const page = await driver.openPage(browser, url);
    await driver.waitForStatus(page, /^Type the dividend/);
    await page.evaluate(() => {
        const status = document.getElementById("status");
        window.benchEnter = window.benchFinish = null;
        let enters = 0;
        document.addEventListener("keydown", (event) => {
            if (event.key === "Enter" && ++enters === 3) window.benchEnter = performance.now();
        }, true);
        new MutationObserver(() => {
            if (window.benchFinish === null && status.textContent === "Press a key to finish")
                window.benchFinish = performance.now();
        }).observe(status, {childList: true, characterData: true, subtree: true});
    });
    // The places' Enter and the page waits' keys at once, as the native run has them from its
    // input: typed one by one, a long run would wait for the typing.
    await driver.typeKeys(page, [top, "Enter", bottom, "Enter", String(places)]);
    await page.evaluate((enters) => {
        for (let count = 0; count < enters; ++count)
            document.dispatchEvent(new KeyboardEvent("keydown", {key: "Enter", bubbles: true}));
    }, 1 + driver.pageWaits(places));
    await driver.waitForStatus(page, /^Press a key to finish$/, 600000);
    const seconds = await page.evaluate(() => (window.benchFinish - window.benchEnter) / 1000);
    await page.close();
    return seconds;
}

function nativeSeconds(inputs) {
    const run = driver.runNative(inputs, {pictures: false});
    run.remove();
    if (run.status !== 0) throw new Error(`the native run ended with ${run.status}`);
    return run.seconds;
}

async function main() {
    const site = await driver.startSite(process.env.LONGDIV_SITE || "build-web/site");
    const browser = await driver.openBrowser();
    const rows = [];
    for (const places of placesList) {
        for (const division of divisions) {
            let page = Infinity, native = Infinity;
            for (let i = 0; i < tries; ++i) {
                page = Math.min(page, await pageSeconds(browser, `${site.url}index.html`, division, places));
                native = Math.min(native, nativeSeconds([...division, String(places)]));
            }
            rows.push({division: division.join(" / "), places, page, native});
        }
    }
    await browser.close();
    site.close();

    const million = (places, seconds) => (places / seconds / 1e6).toFixed(1).padStart(8);
    console.log("division     places      page s  page M/s  native s  native M/s  page/native");
    for (const row of rows) {
        console.log(`${row.division.padEnd(12)} ${row.places.toExponential(0).padEnd(8)} ` +
                    `${row.page.toFixed(3).padStart(9)} ${million(row.places, row.page)}  ` +
                    `${row.native.toFixed(3).padStart(8)}    ${million(row.places, row.native)}` +
                    `  ${(row.native / row.page).toFixed(2).padStart(10)}`);
    }
}

main().catch((failure) => {
    console.error(failure);
    process.exit(1);
});
