// The page as a visitor sees it, as PNGs for a person to look at: on a desktop (1280 x 900), a
// phone upright (390 x 844 at device scale 3, touch) and on its side (844 x 390), a tablet
// upright (820 x 1180 at device scale 2, touch) and on its side (1180 x 820): each at the first
// prompt, mid-run at the page wait of 1 / 7 to 130000 places given in the address, and at its
// end.
//
//   LONGDIV_SITE=build-web/site node tests/web/screenshots.js [OUTPUT-FOLDER]   (default: .)
"use strict";

const path = require("node:path");
const driver = require("./page-driver.js");

async function main() {
    const folder = process.argv[2] || ".";
    const site = await driver.startSite(process.env.LONGDIV_SITE || "build-web/site");
    const browser = await driver.openBrowser();
    for (const [name, viewport] of Object.entries(driver.viewports)) {
        const first = await driver.openPage(browser, `${site.url}index.html`, {viewport});
        await driver.waitForStatus(first, /^Type the dividend/);
        await first.screenshot({path: path.join(folder, `${name}-start.png`)});
        await first.close();
        const page = await driver.openPage(browser, `${site.url}index.html?top=1&bottom=7&places=130000`,
                                           {viewport});
        await driver.waitForStatus(page, /^Page 1 is full/);
        await page.screenshot({path: path.join(folder, `${name}-mid.png`)});
        await driver.typeKeys(page, ["Enter"]);
        await driver.waitForStatus(page, /^Press a key to finish/);
        await driver.typeKeys(page, ["x"]);
        await driver.waitForEnd(page);
        await page.screenshot({path: path.join(folder, `${name}-end.png`)});
        await page.close();
    }
    await browser.close();
    site.close();
}

main().catch((failure) => {
    console.error(failure);
    process.exit(1);
});
