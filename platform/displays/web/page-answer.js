// The answer on the page: the digits as they come and their count, then at the end
// answer.txt to save, the digits to copy and a link to the division. The worker reads the
// digits out of answer.txt by the program's own layout of its lines; the count is the
// program's.
//
//   clearAnswer()               before a run: nothing shown, nothing offered
//   takeDigits(message)         the digits to show as text, all the worker sends of them (the
//                               integer part with the first)
//   showCount(made, complete)   the count of digits made, as the program counts them
//   noteTypedLine(line)         each answer typed, as the program echoes it
//   offerAnswer(bytes, integer, digits)  at the end: the file to save and its digits to copy
//   offerLink()                 at the end: the division's address, when anything was typed
//   listenForAnswerButtons()    once: Copy digits and Link to this division

import {addressNames} from "./page-keys.js";

const box = document.getElementById("answer");
const countText = document.getElementById("answer-count");
const digitsText = document.getElementById("answer-digits");
const saveLink = document.getElementById("save-answer");
const copyButton = document.getElementById("copy-digits");
const linkButton = document.getElementById("link-division");

// The answer's state: the digits shown, and what the end offers.
const answer = {
    integer: null,   // the integer part's text, once the first digits came
    digits: "",      // the first of the decimal digits
    made: 0,         // the count shown
    copyText: null,  // the whole number, at the end
    url: null,       // answer.txt's Blob address for the save link
    typedLines: [],  // the answers, for the link
};

function showDigits() {
    if (answer.integer === null) return;
    box.hidden = false;
    const more = answer.made > answer.digits.length ? "\u2026" : "";
    digitsText.textContent = answer.digits ? `${answer.integer}.${answer.digits}${more}` : answer.integer;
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

export function clearAnswer() {
    if (answer.url) URL.revokeObjectURL(answer.url);
    Object.assign(answer, {integer: null, digits: "", made: 0, copyText: null, url: null, typedLines: []});
    saveLink.hidden = true;
    saveLink.removeAttribute("href");
    box.hidden = true;
    countText.textContent = "";
    linkButton.hidden = true;
    copyButton.disabled = true;
}

export function takeDigits(message) {
    if (message.integer !== null) answer.integer = message.integer;
    answer.digits += message.digits;
    showDigits();
}

// "2,000 decimal digits", with "so far" while more are to come.
export function showCount(made, complete) {
    answer.made = made;
    countText.textContent = `${made.toLocaleString("en")} decimal digit${made === 1 ? "" : "s"}` +
                            `${complete ? "" : " so far"}`;
    showDigits();
}

export function offerAnswer(bytes, integer, digits) {
    answer.url = URL.createObjectURL(new Blob([bytes], {type: "text/plain"}));
    saveLink.href = answer.url;
    saveLink.textContent = `Save answer.txt (${bytes.length.toLocaleString("en")} bytes)`;
    saveLink.hidden = false;
    if (integer === null) return;
    const decimals = new TextDecoder("latin1").decode(digits);
    answer.copyText = decimals ? `${integer}.${decimals}` : integer;
    answer.integer = integer;
    showCount(digits.length, true);
    copyButton.disabled = false;
}

export function noteTypedLine(line) {
    if (answer.typedLines.length < addressNames.length) answer.typedLines.push(line);
}

export function offerLink() {
    linkButton.hidden = answer.typedLines.length === 0;
}

export function listenForAnswerButtons() {
    copyButton.addEventListener("click", async () => {
        if (answer.copyText === null) return;
        const copied = await copyText(answer.copyText);
        copyButton.textContent = copied ? "Copied" : "Copy digits (refused)";
        setTimeout(() => (copyButton.textContent = "Copy digits"), 2000);
    });
    linkButton.addEventListener("click", async () => {
        const link = new URL(location.href);
        link.search = "";
        link.hash = "";
        answer.typedLines.forEach((line, index) => link.searchParams.set(addressNames[index], line));
        const copied = await copyText(link.href);
        linkButton.dataset.link = link.href;
        linkButton.textContent = copied ? "Link copied" : "Link to this division (refused)";
        setTimeout(() => (linkButton.textContent = "Link to this division"), 2000);
    });
}
