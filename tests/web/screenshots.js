// The page as a first visitor sees it, as PNGs for a person to look at: on a desktop (1280 x 900),
// a phone upright (390 x 844 at device scale 3, touch) and on its side (844 x 390), each at the
// first prompt, at the final wait of 22 / 7 to 2000 places given in the address, and at its end.
//
//   LONGDIV_SITE=build-web/site node tests/web/screenshots.js [OUTPUT-FOLDER]   (default: .)
"use strict";

const path = require("node:path");
const driver = require("./page-driver.js");

const views = [["desktop", {width: 1280, height: 900, deviceScaleFactor: 1}],
               ["phone", driver.phoneViewport],
               ["landscape", {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true}]];

async function main() {
    const folder = process.argv[2] || ".";
    const site = await driver.startSite(process.env.LONGDIV_SITE || "build-web/site");
    const browser = await driver.openBrowser();
    for (const [name, viewport] of views) {
        const first = await driver.openPage(browser, `${site.url}index.html`, {viewport});
        await driver.waitForStatus(first, /^Type the dividend/);
        await first.screenshot({path: path.join(folder, `${name}-first.png`)});
        await first.close();
        const page = await driver.openPage(browser, `${site.url}index.html?top=22&bottom=7&places=2000`,
                                           {viewport});
        await driver.waitForStatus(page, /^Press a key to finish/);
        await page.screenshot({path: path.join(folder, `${name}-wait.png`)});
        await driver.typeKeys(page, ["x"]);
        await driver.waitForEnd(page);
        await page.screenshot({path: path.join(folder, `${name}-end.png`), fullPage: true});
        await page.close();
    }
    await browser.close();
    site.close();
}

main().catch((failure) => {
    console.error(failure);
    process.exit(1);
});
