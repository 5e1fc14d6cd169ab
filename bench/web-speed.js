// Digits a second in the page (headless Chromium) against the native program, whole runs.
//
//   LONGDIV_SITE=build-web/site LONGDIV_BINARY=build/longdiv node bench/web-speed.js [places...]
//
// The page's time runs from the Enter that ends the places to the status line's "Press a key to
// finish" (both stamped inside the page); the native time is the whole process with no display,
// answer.txt in a scratch folder. Best of three runs each, the page's and the native ones taking
// turns, and the machine's load before and after: a figure, not a test.
//
// LONGDIV_PROFILE=DIR also records the worker's CPU profile of one more page run of each
// division (DIR/page-1-7-10000000.cpuprofile, for the browser's performance panel) and prints
// the functions that took the most of it. Build the page with its functions' names for that:
// emcmake cmake -S . -B build-web-names -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs.
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const driver = require("../tests/web/page-driver.js");

const divisions = [["1", "7"], ["0.1", "0.3"]];
const placesList = process.argv.length > 2 ? process.argv.slice(2).map(Number) : [1e6, 1e7];
const tries = 3;

// The worker's profile from here to the run's end, when asked for.
async function startProfile(page) {
    const [worker] = page.workers();  // the program's, which has shown its first prompt
    if (!worker) throw new Error("the page has no worker to profile");
    const session = worker.client;
    await session.send("Profiler.enable");
    await session.send("Profiler.setSamplingInterval", {interval: 50});
    await session.send("Profiler.start");
    return session;
}

// The functions with the most samples of a profile, by their own time.
function topFunctions(profile, count) {
    const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
    const own = new Map();
    let total = 0;
    profile.samples.forEach((id, i) => {
        const interval = profile.timeDeltas[i + 1] ?? 0;
        const name = nodes.get(id).callFrame.functionName || "(anonymous)";
        own.set(name, (own.get(name) || 0) + interval);
        total += interval;
    });
    return [...own].sort((a, b) => b[1] - a[1]).slice(0, count)
        .map(([name, micros]) => `${(100 * micros / total).toFixed(1).padStart(6)}%  ${name}`);
}

async function pageSeconds(browser, url, [top, bottom], places, profileFile = null) {
    const page = await driver.openPage(browser, url);
    await driver.waitForStatus(page, /^Type the dividend/);
    const profiler = profileFile ? await startProfile(page) : null;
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
    if (profiler) {
        const {profile} = await profiler.send("Profiler.stop");
        fs.writeFileSync(profileFile, JSON.stringify(profile));
        console.log(`${profileFile} (the run ${(1000 * seconds).toFixed(1)} ms; idle is the ` +
                    `worker's time before the places' Enter and in waits):`);
        for (const line of topFunctions(profile, 15)) console.log(line);
    }
    await page.close();
    return seconds;
}

const load = () => os.loadavg().map((figure) => figure.toFixed(1)).join(" ");

function nativeSeconds(inputs) {
    const run = driver.runNative(inputs, {pictures: false});
    run.remove();
    if (run.status !== 0) throw new Error(`the native run ended with ${run.status}`);
    return run.seconds;
}

async function main() {
    const site = await driver.startSite(process.env.LONGDIV_SITE || "build-web/site");
    const browser = await driver.openBrowser();
    const loadBefore = load();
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
    const loadAfter = load();
    const profileDir = process.env.LONGDIV_PROFILE;
    if (profileDir) {
        fs.mkdirSync(profileDir, {recursive: true});
        for (const places of placesList) {
            for (const division of divisions) {
                const name = `page-${division.join("-")}-${places}.cpuprofile`;
                await pageSeconds(browser, `${site.url}index.html`, division, places,
                                  path.join(profileDir, name));
            }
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
    console.log(`load average (1, 5, 15 min) before ${loadBefore}, after ${loadAfter}; ` +
                `${os.cpus().length} processors`);
}

main().catch((failure) => {
    console.error(failure);
    process.exit(1);
});
