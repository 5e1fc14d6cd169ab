// The keys the page sends the program: from the keyboard, from the text input a phone's
// keyboard types into, from the key buttons, and the answers a division's address types ahead.
//
//   listenForKeys(run)   once: every source of keys sends through run.sendKeys while
//                        run.isRunning(); a tap on the screen at a wait (run.isWaiting()) is a key
//   addressKeys(parameters)  ?top=&bottom=&places=: the answers and their Enters, in order
// A division's address: the program's three answers, in the order it asks for them.
export const addressNames = ["top", "bottom", "places"];
const enterKey = {name: "Enter", modifiers: 0};
const backspaceKey = {name: "Backspace", modifiers: 0};

// The printable characters of a text as the keys that type them; anything else is dropped.
function characterKeys(text) {
    const keys = [];
    for (const character of text) {
        const code = character.charCodeAt(0);
        if (character.length === 1 && code >= 32 && code < 127) keys.push({character: code});
    }
    return keys;
}

// ?top=&bottom=&places=: the answers typed ahead, each and its Enter, as on the command line;
// fewer give fewer, and the rest are asked for.
export function addressKeys(parameters) {
    const keys = [];
    for (const name of addressNames) {
        if (!parameters.has(name)) break;
        keys.push(...characterKeys(parameters.get(name)), enterKey);
    }
    return keys;
}

// The key as the program's display takes it: a printable character typed without Ctrl or
// Alt as its code, any other key by its name with the modifiers held. A key the system's
// input method handles (a phone's keyboard, a composition) comes as text through the input.
function pageKey(event) {
    if (event.isComposing || event.keyCode === 229) return null;
    if (event.key === "Unidentified" || event.key === "Process" || event.key === "Dead") return null;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0);
    if (event.metaKey) return null;  // the host's own shortcuts
    if (event.key.length === 1) {
        const code = event.key.charCodeAt(0);
        if (event.ctrlKey || event.altKey) return {name: event.key.toLowerCase(), modifiers};
        return code >= 32 && code < 127 ? {character: code} : null;
    }
    // F11 and F12 give no key on the PC: left to the browser, as are the lone modifiers.
    if (["F11", "F12", "Shift", "Control", "Alt", "Meta", "CapsLock", "NumLock"].includes(event.key))
        return null;
    return {name: event.key, modifiers};
}

function listenToKeyboard(run) {
    document.addEventListener("keydown", (event) => {
        if (!run.isRunning()) return;
        const onControl = event.target.closest && event.target.closest("button, a");
        if (onControl && (event.key === "Enter" || event.key === " ")) return;
        const key = pageKey(event);
        if (!key) return;
        event.preventDefault();
        run.sendKeys([key]);
    });
}

// The text input: what a phone's keyboard (or any input method) types into it becomes the
// keys that type it, and the input stays empty. Text composed in several steps is taken
// when the composition ends.
function listenToTyping(run, typing) {
    typing.addEventListener("beforeinput", (event) => {
        if (event.isComposing || event.inputType === "insertCompositionText") return;
        if (event.inputType === "insertText" || event.inputType === "insertReplacementText" ||
            event.inputType === "insertFromPaste") {
            event.preventDefault();
            const pasted = event.dataTransfer ? event.dataTransfer.getData("text/plain") : "";
            run.sendKeys(characterKeys(event.data ?? pasted));
        } else if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
            event.preventDefault();
            run.sendKeys([enterKey]);
        } else if (event.inputType === "deleteContentBackward") {
            event.preventDefault();
            run.sendKeys([backspaceKey]);
        }
    });
    // What still reached the input (a browser whose input events cannot be cancelled, a
    // composition's end) is taken from its value, once.
    function takeTyped() {
        if (!typing.value) return;
        run.sendKeys(characterKeys(typing.value));
        typing.value = "";
    }
    typing.addEventListener("input", (event) => {
        if (!event.isComposing) takeTyped();
    });
    typing.addEventListener("compositionend", takeTyped);
}

export function listenForKeys(run) {
    const typing = document.getElementById("typing");
    listenToKeyboard(run);
    listenToTyping(run, typing);
    // A tap on the screen or the status line brings up the keyboard; at a wait it is a key too.
    typing.addEventListener("click", () => {
        if (run.isWaiting()) run.sendKeys([enterKey]);
    });
    document.getElementById("status").addEventListener("click", () => typing.focus({preventScroll: true}));

    // The key buttons keep the focus where it is, so that a phone's keyboard stays up.
    const buttonKeys = {"key-enter": enterKey, "key-backspace": backspaceKey,
                        "key-escape": {name: "Escape", modifiers: 0}, "key-any": enterKey};
    for (const button of document.querySelectorAll("#keys button")) {
        button.addEventListener("pointerdown", (event) => event.preventDefault());
        button.addEventListener("click", () => run.sendKeys([buttonKeys[button.id]]));
    }
}
