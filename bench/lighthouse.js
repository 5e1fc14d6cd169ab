// The page's Lighthouse scores (performance, accessibility, best practices, SEO) and its
// cumulative layout shift, on a phone (Lighthouse's mobile settings: a slow phone on a slow
// network) and on a desktop, with the page served as the README serves it (Python's
// http.server on 127.0.0.1).
//
//   (cd bench && npm install)    once: Lighthouse 12.2.3, pinned in bench/package.json
//   LONGDIV_SITE=build-web/site node bench/lighthouse.js [RUNS]   (default: 1 run of each)
//
// Prints one line a run: the form factor, the four scores and the layout shift; the exit
// status is 1 when a score is below 1.00 or the shift 0.1 or more.
"use strict";

const childProcess = require("node:child_process");
const net = require("node:net");
const path = require("node:path");
const {findChromium} = require("../tests/web/find-chromium.js");

function freePort() {
    return new Promise((resolve) => {
        const probe = net.createServer().listen(0, "127.0.0.1", () => {
            const {port} = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

// python3 -m http.server --bind 127.0.0.1 -d SITE PORT, as the README has it, until it answers.
async function serveSite(site) {
    const port = await freePort();
    const server = childProcess.spawn("python3", ["-m", "http.server", "--bind", "127.0.0.1", "-d", site,
                                                  String(port)], {stdio: "ignore"});
    const url = `http://127.0.0.1:${port}/`;
    for (let tries = 0; tries < 100; ++tries) {
        try {
            if ((await fetch(url)).ok) return {url, close: () => server.kill()};
        } catch (notYet) {
            // the server is still starting
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    server.kill();
    throw new Error("http.server did not answer");
}

async function main() {
    const runs = Number(process.argv[2] || 1);
    const {default: lighthouse} = await import("lighthouse");
    const {default: desktopConfig} = await import("lighthouse/core/config/desktop-config.js");
    const chromeLauncher = await import("chrome-launcher");
    const site = await serveSite(path.resolve(process.env.LONGDIV_SITE || "build-web/site"));
    const flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking"];
    if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
    let failed = false;
    try {
        for (let run = 0; run < runs; ++run) {
            for (const [formFactor, config] of [["mobile", undefined], ["desktop", desktopConfig]]) {
                // A fresh browser each run: no service worker or cache kept from the last.
                const chrome = await chromeLauncher.launch({chromePath: findChromium(), chromeFlags: flags});
                try {
                    const result = await lighthouse(`${site.url}index.html`, {port: chrome.port, output: "json",
                                                                              logLevel: "error"}, config);
                    const {categories, audits} = result.lhr;
                    const scores = ["performance", "accessibility", "best-practices", "seo"]
                        .map((name) => [name, categories[name].score]);
                    const shift = audits["cumulative-layout-shift"].numericValue;
                    console.log(`${formFactor}: ${scores.map(([name, score]) => `${name} ${score.toFixed(2)}`).join(", ")}` +
                                `, cumulative layout shift ${shift.toFixed(3)}`);
                    for (const [name, score] of scores) {
                        if (score >= 1) continue;
                        failed = true;
                        const weak = Object.values(audits).filter((audit) => audit.score !== null && audit.score < 1 &&
                                                                           audit.scoreDisplayMode !== "informative")
                            .map((audit) => `${audit.id} ${audit.score}${audit.displayValue ? ` (${audit.displayValue})` : ""}`);
                        console.log(`  ${name} below 1.00; audits below 1: ${weak.join("; ")}`);
                    }
                    if (shift >= 0.1) failed = true;
                } finally {
                    await chrome.kill();
                }
            }
        }
    } finally {
        site.close();
    }
    process.exit(failed ? 1 : 0);
}

main().catch((failure) => {
    console.error(failure);
    process.exit(1);
});
