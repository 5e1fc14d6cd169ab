// answer-memory.js on the built program's own memory file system, in a worker of headless
// Chromium: the program is made without running it, and files are written through the file
// system's public calls as the program's writes reach it.
//
// Run by ctest when a web build exists; by hand:
//   LONGDIV_SITE=build-web/site node --test tests/web/answer-memory-test.js
"use strict";

const assert = require("node:assert/strict");
const {after, before, test} = require("node:test");
const driver = require("./page-driver.js");

let server, browser, page;
driver.useSiteAndBrowser(before, after, async (startedServer, startedBrowser) => {
    server = startedServer;
    browser = startedBrowser;
});

// Runs body (the text of an async function of (program, limitFileMemory, makeMemoryReady)) in
// a module worker of the site, with the program made and not run; its result comes back.
async function inWorker(body, {limit = null} = {}) {
    if (!page) {
        page = await browser.newPage();
        await page.goto(`${server.url}OFL-1.1.txt`);  // any page of the site's origin
    }
    return page.evaluate(async (site, body, limit) => {
        const source = `
            import {limitFileMemory, makeMemoryReady} from "${site}answer-memory.js";
            import createLongdiv from "${site}longdiv.js";
            const limit = ${JSON.stringify(limit)};
            try {
                const program = await createLongdiv({
                    noInitialRun: true, print() {}, printErr() {},
                    preRun: [(made) => { if (limit !== null) limitFileMemory(made, limit); }],
                });
                const result = await (${body})(program, limitFileMemory, makeMemoryReady);
                postMessage({result});
            } catch (failure) {
                postMessage({failure: String(failure && failure.stack || failure)});
            }`;
        const worker = new Worker(URL.createObjectURL(new Blob([source], {type: "text/javascript"})),
                                  {type: "module"});
        const answer = await new Promise((resolve) => {
            worker.onmessage = (event) => resolve(event.data);
            worker.onerror = (event) => resolve({failure: event.message || "the worker did not start"});
        });
        worker.terminate();
        return answer;
    }, server.url, body, limit).then((answer) => {
        if (answer.failure) throw new Error(answer.failure);
        return answer.result;
    });
}

test("a file written line by line keeps every byte and grows without copying itself", async () => {
    const result = await inWorker(`async (program) => {
        const fs = program.FS;
        const stream = fs.open("/answer.txt", "w");
        const line = new TextEncoder().encode('" 1 4 2 8 5 7"\\r\\n');
        const buffers = new Set();
        let written = 0;
        for (let i = 0; i < 200000; ++i) {
            written += fs.write(stream, line, 0, line.length);
            buffers.add(fs.lookupPath("/answer.txt").node.contents.buffer);
        }
        fs.close(stream);
        const bytes = fs.readFile("/answer.txt");
        let same = bytes.length === written;
        for (let i = 0; same && i < bytes.length; ++i) same = bytes[i] === line[i % line.length];
        return {written, same, buffers: buffers.size, size: fs.stat("/answer.txt").size};
    }`, {limit: 64 * 1024 * 1024});
    assert.equal(result.written, 200000 * 16);
    assert.equal(result.size, result.written);
    assert.ok(result.same, "the file's bytes are the bytes written");
    // One buffer that grows in place; where a browser has none, doubling keeps the copies few.
    assert.ok(result.buffers <= 2, `${result.buffers} buffers`);
});

test("the limit: a write that would end past it fails as out of memory and changes nothing", async () => {
    const cases = [
        // [limit, the writes' lengths, the length the file ends with, the writes that fail]
        {limit: 1, writes: [1], size: 1, failed: 0},
        {limit: 1, writes: [2], size: 0, failed: 1},
        {limit: 1000, writes: [600, 400, 1], size: 1000, failed: 1},
        {limit: 1000, writes: [600, 401, 399], size: 999, failed: 1},
        {limit: 5 * 1024 * 1024, writes: [3 * 1024 * 1024, 3 * 1024 * 1024, 2 * 1024 * 1024], size: 5 * 1024 * 1024, failed: 1},
    ];
    for (const {limit, writes, size, failed} of cases) {
        const result = await inWorker(`async (program) => {
            const fs = program.FS;
            const stream = fs.open("/answer.txt", "w");
            const codes = [];
            for (const length of ${JSON.stringify(writes)}) {
                try {
                    fs.write(stream, new Uint8Array(length).fill(55), 0, length);
                } catch (failure) {
                    codes.push(failure.errno);
                }
            }
            fs.close(stream);
            const bytes = fs.readFile("/answer.txt");
            return {size: bytes.length, codes, sevens: bytes.every((byte) => byte === 55)};
        }`, {limit});
        const label = JSON.stringify({limit, writes});
        assert.equal(result.size, size, label);
        assert.deepEqual(result.codes, Array(failed).fill(48), label);  // ENOMEM
        assert.ok(result.sevens, label);
    }
});

test("a write at a position past the limit fails; truncation and reading back are the file system's", async () => {
    const result = await inWorker(`async (program) => {
        const fs = program.FS;
        const stream = fs.open("/answer.txt", "w+");
        fs.write(stream, new Uint8Array(100).fill(49), 0, 100);
        let past = null;
        try {
            fs.write(stream, new Uint8Array(2), 0, 2, 4095);
        } catch (failure) {
            past = failure.errno;
        }
        fs.write(stream, new Uint8Array([50, 50]), 0, 2, 4094);  // ends at the limit
        fs.ftruncate(stream.fd, 50);
        const back = new Uint8Array(60);
        const read = fs.read(stream, back, 0, 60, 0);
        fs.close(stream);
        return {past, read, ones: back.subarray(0, 50).every((byte) => byte === 49)};
    }`, {limit: 4096});
    assert.deepEqual(result, {past: 48, read: 50, ones: true});
});

test("a file system without the write and growth to limit is refused at once", async () => {
    const result = await inWorker(`async (program, limitFileMemory) => {
        try {
            limitFileMemory({FS: program.FS, MEMFS: {stream_ops: {}}}, 1000);
            return "taken";
        } catch (failure) {
            return failure.message;
        }
    }`);
    assert.match(result, /no write and growth to limit/);
});

test("memory readied while the program waits becomes the first file's", async () => {
    const result = await inWorker(`async (program, limitFileMemory, makeMemoryReady) => {
        let waiting = true;
        makeMemoryReady(() => waiting);
        // The readying goes a mebibyte a message: let it run for a while, then stop it.
        await new Promise((resolve) => setTimeout(resolve, 300));
        waiting = false;
        const fs = program.FS;
        const stream = fs.open("/answer.txt", "w");
        // The first write to an empty file is kept as it comes; the file grows from the second.
        fs.write(stream, new Uint8Array(10), 0, 10);
        fs.write(stream, new Uint8Array(10), 0, 10);
        const buffer = fs.lookupPath("/answer.txt").node.contents.buffer;
        fs.close(stream);
        return {resizable: buffer.resizable, readied: buffer.byteLength >= 1024 * 1024};
    }`, {limit: 64 * 1024 * 1024});
    assert.deepEqual(result, {resizable: true, readied: true});
});
