// The answer on the page: the digits as they come and their count, then at the end
// answer.txt to save, the digits to copy and a link to the division.
//
//   clearAnswer()               before a run: nothing shown, nothing offered
//   takeAnswerHead(message)     the start of answer.txt and its length, as the worker posts them
//   noteTypedLine(line)         each answer typed, as the program echoes it
//   offerAnswer(bytes)          at the end: the file to save and the digits to copy
//   offerLink()                 at the end: the division's address, when anything was typed
//   listenForAnswerButtons()    once: Copy digits and Link to this division

// The digits shown as text: the first 10,000.
const digitsShown = 10000;

const box = document.getElementById("answer");
const countText = document.getElementById("answer-count");
const digitsText = document.getElementById("answer-digits");
const saveLink = document.getElementById("save-answer");
const copyButton = document.getElementById("copy-digits");
const linkButton = document.getElementById("link-division");

// The answer's state: what has come of answer.txt, and what the end offers.
const answer = {
    head: new Uint8Array(0),  // the start of the file as far as it has come
    bytes: null,              // the whole file, at the end
    url: null,                // its Blob address for the save link
    typedLines: [],           // the three answers, for the link
};

// The offset just after the first n lines of the bytes, 0 when they hold fewer.
function afterLines(bytes, n) {
    let at = 0;
    for (let line = 0; line < n; ++line) {
        at = bytes.indexOf(10, at) + 1;
        if (at === 0) return 0;
    }
    return at;
}

// The digits answer.txt holds, as the plain number: the integer part's line, a point, and the
// digit lines joined with their quotes and blanks taken out ("3.142857..."). The lines before
// the integer part are the time, the places, a blank, the division and a blank. maxDigits keeps
// to the first digits; count is every digit the bytes hold, whole lines only unless complete.
export function answerDigits(bytes, maxDigits = Infinity, complete = true) {
    let at = afterLines(bytes, 5);
    if (at === 0) return null;
    const integerEnd = bytes.indexOf(13, at);
    if (integerEnd < 0) return null;
    const integer = String.fromCharCode(...bytes.subarray(at, integerEnd));
    const parts = [];
    let count = 0, kept = 0;
    at = integerEnd + 2;
    for (;;) {
        const end = bytes.indexOf(10, at);
        if (end < 0 && !complete) break;
        const line = bytes.subarray(at, end < 0 ? bytes.length : end);
        // A digit line: a quote, " d" pairs, a quote and CR LF; anything else ends the digits.
        if (line.length < 4 || line[0] !== 34 || line[1] !== 32) break;
        const digits = (line.length - 3) >> 1;
        count += digits;
        if (kept < maxDigits) {
            const take = Math.min(digits, maxDigits - kept);
            const text = new Uint8Array(take);
            for (let i = 0; i < take; ++i) text[i] = line[2 + 2 * i];
            parts.push(new TextDecoder("latin1").decode(text));
            kept += take;
        }
        if (end < 0) break;
        at = end + 1;
    }
    const decimals = parts.join("");
    return {integer, decimals, count, text: decimals ? `${integer}.${decimals}` : integer};
}

// Copies text to the clipboard: the asynchronous clipboard where the page may use it, else a
// selection copied by the browser's own command.
async function copyText(text) {
    try {
        await navigator.clipboard.writeText(text);
        return true;
    } catch (refused) {
        const scratch = document.createElement("textarea");
        scratch.value = text;
        scratch.setAttribute("readonly", "");
        scratch.style.position = "fixed";
        scratch.style.opacity = "0";
        document.body.append(scratch);
        scratch.select();
        const copied = document.execCommand("copy");
        scratch.remove();
        return copied;
    }
}

function showDigits(bytes, complete) {
    const digits = answerDigits(bytes, digitsShown, complete);
    if (!digits) return null;
    box.hidden = false;
    digitsText.textContent = digits.text;
    if (digits.count > digitsShown) digitsText.textContent += "\u2026";
    countText.textContent = `${digits.count.toLocaleString("en")} decimal digit` +
                            `${digits.count === 1 ? "" : "s"}${complete ? "" : " so far"}`;
    return digits;
}

export function clearAnswer() {
    if (answer.url) URL.revokeObjectURL(answer.url);
    answer.url = null;
    answer.bytes = null;
    answer.head = new Uint8Array(0);
    answer.typedLines = [];
    saveLink.hidden = true;
    saveLink.removeAttribute("href");
    box.hidden = true;
    linkButton.hidden = true;
    copyButton.disabled = true;
}

export function takeAnswerHead(message) {
    if (message.bytes) {
        const joined = new Uint8Array(answer.head.length + message.bytes.length);
        joined.set(answer.head);
        joined.set(message.bytes, answer.head.length);
        answer.head = joined;
    }
    const digits = showDigits(answer.head, false);
    if (!digits) return;
    // Past the head, the whole digit lines the file's length holds: 251 digits in the first
    // line (506 bytes), 250 in each further one (504 bytes).
    if (message.length > answer.head.length) {
        const digitsStart = afterLines(answer.head, 6);  // the integer part's line is the sixth
        const digitBytes = message.length - digitsStart;
        const count = digitBytes < 506 ? 0 : 251 + Math.floor((digitBytes - 506) / 504) * 250;
        if (digitsStart > 0 && count > digits.count)
            countText.textContent = `${count.toLocaleString("en")} decimal digits so far`;
    }
}

export function offerAnswer(bytes) {
    answer.bytes = bytes;
    answer.url = URL.createObjectURL(new Blob([bytes], {type: "text/plain"}));
    saveLink.href = answer.url;
    saveLink.textContent = `Save answer.txt (${bytes.length.toLocaleString("en")} bytes)`;
    saveLink.hidden = false;
    showDigits(bytes, true);
    copyButton.disabled = false;
}

export function noteTypedLine(line) {
    if (answer.typedLines.length < 3) answer.typedLines.push(line);
}

export function offerLink() {
    linkButton.hidden = answer.typedLines.length === 0;
}

export function listenForAnswerButtons() {
    copyButton.addEventListener("click", async () => {
        if (!answer.bytes) return;
        const digits = answerDigits(answer.bytes);
        const copied = digits && await copyText(digits.text);
        copyButton.textContent = copied ? "Copied" : "Copy digits (refused)";
        setTimeout(() => (copyButton.textContent = "Copy digits"), 2000);
    });
    linkButton.addEventListener("click", async () => {
        const link = new URL(location.href);
        link.search = "";
        link.hash = "";
        answer.typedLines.forEach((line, index) => link.searchParams.set(["top", "bottom", "places"][index], line));
        const copied = await copyText(link.href);
        linkButton.dataset.link = link.href;
        linkButton.textContent = copied ? "Link copied" : "Link to this division (refused)";
        setTimeout(() => (linkButton.textContent = "Link to this division"), 2000);
    });
}
