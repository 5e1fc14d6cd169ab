// answer.txt's memory in the page's worker: the file grows without copying itself again and
// again, and never past a limit.
//
//   limitFileMemory(program, limit)  before the program runs (its preRun): every file of the
//                                    program's memory file system keeps to limit bytes
//   makeMemoryReady()                while the program sleeps in a wait: readies the next
//                                    mebibyte of the file's memory, a step a message
//
// The toolchain's public file-system calls (FS.open, FS.write, FS.stat ...) serve the program,
// not a host that wants to bound what the program writes: they have no hook for a write or for
// the growth of a file. So this module replaces two entries of the memory file system's own
// table (MEMFS.stream_ops.write and MEMFS.expandFileStorage, both exported with the program),
// each a wrapper that calls the original: a write within the limit and every other call are
// the file system's own. Before it replaces anything it checks that both are there as
// functions and throws if not, and tests/web/answer-memory-test.js runs it on the built
// program's own file system, so a toolchain that changes them fails the tests, not a run.

const outOfMemory = 48;  // ENOMEM
const readyChunk = 1024 * 1024;

// The memory of answer.txt's first 32 MiB (10^7 places take 20 MB), made ready while the
// program waits for its answers: the first touch of fresh memory costs the system a fault
// every page, some 10 ms for 20 MB, which a run otherwise pays while its digits wait. Where
// the browser has no buffers that grow, or no memory to spare, there is none and the file
// grows as before.
const memory = {
    limit: 0,
    ready: null,  // a growable buffer being made ready, until a file takes it
    asked: 0,     // how much of it to make ready
    channel: null,
    waiting: null,  // says whether the program sleeps in a wait, when the memory may be readied
};

function prepareReadyMemory(limit) {
    memory.asked = Math.min(limit, 32 * readyChunk);
    try {
        memory.ready = new ArrayBuffer(0, {maxByteLength: limit});
        if (!memory.ready.resizable) memory.ready = null;
    } catch (refused) {
        memory.ready = null;
    }
    if (!memory.ready) return;
    memory.channel = new MessageChannel();
    memory.channel.port1.onmessage = readyNextChunk;
}

function readyNextChunk() {
    const buffer = memory.ready;
    if (!buffer || buffer.byteLength >= memory.asked || !memory.waiting()) return;
    try {
        const from = buffer.byteLength;
        buffer.resize(Math.min(memory.asked, from + readyChunk));
        new Uint8Array(buffer, from).fill(0);
        memory.channel.port2.postMessage(0);
    } catch (refused) {
        memory.ready = null;
    }
}

// Goes on making the memory ready, a chunk a message, for as long as waiting() says that the
// program sleeps in a wait.
export function makeMemoryReady(waiting) {
    memory.waiting = waiting;
    if (memory.ready && memory.ready.byteLength < memory.asked) memory.channel.port2.postMessage(0);
}

function takeReadyMemory() {
    const buffer = memory.ready;
    memory.ready = null;
    return buffer;
}

// Where the browser has buffers that grow in place, a file is one of them, room reserved up to
// the limit: growing it then copies nothing. False where that cannot be had.
function growInPlace(node, capacity) {
    try {
        let buffer = node.contents && node.contents.buffer;
        if (buffer && buffer.resizable && node.contents.byteOffset === 0) {
            buffer.resize(capacity);
        } else {
            buffer = takeReadyMemory() || new ArrayBuffer(capacity, {maxByteLength: memory.limit});
            if (!buffer.resizable) return false;
            if (buffer.byteLength < capacity) buffer.resize(capacity);
            if (node.usedBytes > 0) new Uint8Array(buffer).set(node.contents.subarray(0, node.usedBytes));
        }
        node.contents = new Uint8Array(buffer);  // follows the buffer's length
        return true;
    } catch (refused) {
        return false;
    }
}

// A file grows by doubling up to the limit: the file system's own growth by an eighth past
// 1 MB copied the whole file again and again, most of a long run's time. A write that would
// take a file past the limit, from its first byte on, or past what the browser can allocate,
// fails with ENOMEM instead of ending the worker.
export function limitFileMemory(program, limit) {
    const memfs = program.MEMFS, fs = program.FS;
    if (!memfs || !memfs.stream_ops || typeof memfs.stream_ops.write !== "function" ||
        typeof memfs.expandFileStorage !== "function" || !fs || typeof fs.ErrnoError !== "function")
        throw new Error("the program's memory file system has no write and growth to limit");
    memory.limit = limit;
    prepareReadyMemory(limit);
    const write = memfs.stream_ops.write, expand = memfs.expandFileStorage;
    const limitedWrite = function (stream, buffer, offset, length, position) {
        if (position + length > limit) throw new fs.ErrnoError(outOfMemory);
        return write.apply(this, arguments);
    };
    memfs.stream_ops.write = limitedWrite;
    // The files' table of calls is made with the file system's root, before this runs.
    if (memfs.ops_table) memfs.ops_table.file.stream.write = limitedWrite;
    memfs.expandFileStorage = function (node, capacity) {
        if (capacity > limit) throw new fs.ErrnoError(outOfMemory);
        const held = node.contents ? node.contents.length : 0;
        if (held >= capacity) return;
        const doubled = Math.min(limit, Math.max(capacity, 2 * held));
        if (growInPlace(node, doubled) || growInPlace(node, capacity)) return;
        for (const asked of doubled > capacity ? [doubled, capacity] : [capacity]) {
            try {
                return expand.call(this, node, asked);
            } catch (failure) {
                if (!(failure instanceof RangeError)) throw failure;
            }
        }
        throw new fs.ErrnoError(outOfMemory);
    };
}
