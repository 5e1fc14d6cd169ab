// The page's canvas: the program's 640 x 480 screen as the worker posts it, and its size on
// the page.
//
//   takePalette(rgb)       the program's 16 colours, as it sets them at its open
//   takeFrame(pixels, giveBack)  a frame to show at the next animation frame; its buffer goes
//                          back through giveBack once drawn
//   drawFrame()            draws the newest frame now (the run's end keeps it on the canvas)
//   clearScreen()          black, for a new run
//   fitCanvas()            the layout and the canvas's size for the window's size
export const screenWidth = 640, screenHeight = 480;

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d", {alpha: false});
const image = context.createImageData(screenWidth, screenHeight);

// The screen's state: the colours, and the newest frame not yet drawn.
const screen = {
    words: new Uint32Array(image.data.buffer),
    colours: new Uint32Array(16),
    pending: null,       // the newest frame that came since the last drawing
    pendingIsWait: false,  // it shows a wait whose words are up
    drawAsked: false,
    giveBack: null,
};

export function takePalette(rgb) {
    for (let colour = 0; colour < 16; ++colour) {
        const [red, green, blue] = rgb.subarray(3 * colour, 3 * colour + 3);
        screen.colours[colour] = (0xFF << 24 | blue << 16 | green << 8 | red) >>> 0;  // RGBA bytes
    }
}

// Frames are drawn once a frame of the display's, the newest of those that came meanwhile;
// each frame's buffer goes back to the worker for a later frame. A wait's words mark the
// frames after them as that wait's screen.
export function takeFrame(pixels, giveBack) {
    if (screen.pending) screen.giveBack(screen.pending);
    screen.pending = pixels;
    screen.giveBack = giveBack;
    screen.pendingIsWait = document.body.dataset.waitShown === "no";
    if (screen.drawAsked) return;
    screen.drawAsked = true;
    // A hidden tab has no animation frames: a timer draws there.
    const timer = setTimeout(drawFrame, 100);
    requestAnimationFrame(() => {
        clearTimeout(timer);
        drawFrame();
    });
}

export function drawFrame() {
    screen.drawAsked = false;
    const pixels = screen.pending;
    if (!pixels) return;
    screen.pending = null;
    const {words, colours} = screen;
    for (let i = 0; i < pixels.length; ++i) words[i] = colours[pixels[i] & 15];
    context.putImageData(image, 0, 0);
    screen.giveBack(pixels);
    if (screen.pendingIsWait && document.body.dataset.waitShown === "no") document.body.dataset.waitShown = "yes";
}

export function clearScreen() {
    screen.pending = null;
    context.fillStyle = "#000";
    context.fillRect(0, 0, screenWidth, screenHeight);
}

// The screen at the largest whole scale of device pixels that fits, without smoothing; where
// that is less than a CSS pixel a pixel (a phone), the full width, or in landscape the full
// height with the controls beside it, at any scale.
export function fitCanvas() {
    const answerBox = document.getElementById("answer");
    const ratio = window.devicePixelRatio || 1;
    const viewWidth = document.documentElement.clientWidth, viewHeight = window.innerHeight;
    document.body.dataset.layout = "wide";
    const spareHeight = document.body.scrollHeight - canvas.offsetHeight -
                        (answerBox.hidden ? 0 : answerBox.offsetHeight);
    const width = (viewWidth - 16) * ratio;
    const height = (viewHeight - spareHeight - 8) * ratio;
    const scale = Math.max(1, Math.floor(Math.min(width / screenWidth, height / screenHeight)));
    let cssWidth = screenWidth * scale / ratio, cssHeight = screenHeight * scale / ratio;
    if (cssWidth < screenWidth || cssWidth > viewWidth) {
        if (viewWidth * screenHeight / screenWidth <= viewHeight * 0.75) {
            document.body.dataset.layout = "narrow";
            cssWidth = viewWidth;
            cssHeight = viewWidth * screenHeight / screenWidth;
        } else {
            document.body.dataset.layout = "landscape";
            cssHeight = Math.min(viewHeight, viewWidth * 0.65 * screenHeight / screenWidth);
            cssWidth = cssHeight * screenWidth / screenHeight;
        }
    }
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${cssHeight}px`;
}

export function savePicture() {
    canvas.toBlob((blob) => {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(blob);
        link.download = "longdiv.png";
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, "image/png");
}

export function focusScreen() {
    canvas.focus({preventScroll: true});
}
