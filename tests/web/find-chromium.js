// The Chromium the page's tests and its Lighthouse bench drive: $CHROMIUM, else the first
// of the usual names on the PATH.
"use strict";

const childProcess = require("node:child_process");

function findChromium() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
        const found = childProcess.spawnSync("sh", ["-c", `command -v ${name}`], {encoding: "utf8"});
        if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
    }
    throw new Error("no Chromium found: install chromium or set CHROMIUM to its path");
}

module.exports = {findChromium};
