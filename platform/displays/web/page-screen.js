// The page's canvases: the program's 640 x 480 screen (#screen, exactly as the worker posts it,
// never shown itself) and the view of it on the page (#view), sized for the window and zoomed
// when asked, without ever changing the screen.
//
//   takePalette(rgb)       the program's 16 colours, as it sets them at its open
//   takeFrame(pixels, giveBack)  a frame to show at the next animation frame; its buffer goes
//                          back through giveBack once drawn
//   drawFrame()            draws the newest frame now (the run's end keeps it on the canvas)
//   clearScreen()          black, for a new run
//   fitCanvas()            the layout and the view's size for the window's size
//   listenForZoom()        once: the zoom button, and a drag that moves the zoomed view
//   savePicture(), focusScreen()
const screenWidth = 640, screenHeight = 480;

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d", {alpha: false});
const image = context.createImageData(screenWidth, screenHeight);
const view = document.getElementById("view");
const viewContext = view.getContext("2d", {alpha: false});
const screenBox = document.getElementById("screen-box");

// The screen's state: the colours, the newest frame not yet drawn, and the view's zoom.
const screen = {
    words: new Uint32Array(image.data.buffer),
    colours: new Uint32Array(16),
    pending: null,       // the newest frame that came since the last drawing
    pendingIsWait: false,  // it shows a wait whose words are up
    drawAsked: false,
    giveBack: null,
    zoom: 1,             // 1, 2 or 4
    left: 0, top: 0,     // the screen's pixel at the view's top left corner, when zoomed
    drag: null,          // the pointer that moves the view: where it went down, and the view then
    dragEnded: -Infinity,  // when the last drag ended
    area: null,          // the view's pixels and their shares of the screen's, where they mix
    viewAsked: false,    // the view is to be drawn at the next animation frame
    changed: {first: 0, last: screenHeight - 1},  // the screen rows the view has not shown yet
    viewKey: "",         // the view the view's pixels were last made for (viewKey())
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
    atNextFrame(drawFrame);
}

// At the next animation frame, or by a timer in a hidden tab, which has none.
function atNextFrame(draw) {
    const timer = setTimeout(draw, 100);
    requestAnimationFrame(() => {
        clearTimeout(timer);
        draw();
    });
}

export function drawFrame() {
    screen.drawAsked = false;
    const pixels = screen.pending;
    if (!pixels) return;
    screen.pending = null;
    const {words, colours} = screen;
    // The rows that changed: where the view mixes pixels, only those are drawn again (a typed
    // character changes one line of text, not the screen).
    let first = screenHeight, last = -1;
    for (let row = 0, i = 0; row < screenHeight; ++row) {
        let changed = false;
        for (const end = i + screenWidth; i < end; ++i) {
            const colour = colours[pixels[i] & 15];
            if (words[i] !== colour) {
                words[i] = colour;
                changed = true;
            }
        }
        if (!changed) continue;
        first = Math.min(first, row);
        last = row;
    }
    if (last >= 0) {
        screen.changed = {first: Math.min(first, screen.changed.first), last: Math.max(last, screen.changed.last)};
        context.putImageData(image, 0, 0, 0, first, screenWidth, last - first + 1);
        showView();
    }
    screen.giveBack(pixels);
    if (screen.pendingIsWait && document.body.dataset.waitShown === "no") document.body.dataset.waitShown = "yes";
}

export function clearScreen() {
    screen.pending = null;
    screen.words.fill(0xFF000000);
    context.putImageData(image, 0, 0);
    screen.changed = {first: 0, last: screenHeight - 1};
    askForView();
}

// The view: the screen (or, zoomed, a part of it), each of its pixels a square of the view's.
// Where the view's pixels are a whole multiple of the screen's, that is a copy without
// smoothing; else each view pixel takes the screen's colours in the shares of its area that
// they cover (areaScaled).
function showView() {
    screen.viewAsked = false;
    const width = screenWidth / screen.zoom, height = screenHeight / screen.zoom;
    if (view.width % width === 0 && view.height % height === 0) {
        viewContext.imageSmoothingEnabled = false;
        viewContext.drawImage(canvas, screen.left, screen.top, width, height, 0, 0, view.width, view.height);
        return;
    }
    const {first, last} = screen.changed;
    screen.changed = {first: screenHeight, last: -1};
    // A screen of one colour (a run's start) is filled at once.
    const words = screen.words;
    if (first === 0 && last === screenHeight - 1 && words.every((word) => word === words[0])) {
        const colour = words[0];
        viewContext.fillStyle = `rgb(${colour & 255}, ${colour >>> 8 & 255}, ${colour >>> 16 & 255})`;
        viewContext.fillRect(0, 0, view.width, view.height);
        screen.viewKey = viewKey();
        return;
    }
    const rows = areaScaled(width, height, first, last);
    if (rows) viewContext.putImageData(screen.area.image, 0, 0, 0, rows.first, view.width, rows.last - rows.first + 1);
}

// The view drawn at the next animation frame (or by a timer, in a hidden tab): once, however
// often it is asked for meanwhile.
function askForView() {
    if (screen.viewAsked) return;
    screen.viewAsked = true;
    atNextFrame(() => {
        if (screen.viewAsked) showView();
    });
}

// For each view pixel along one side: the first screen pixel it covers and that pixel's share
// of it, out of 256 (the rest is the next pixel's: a view pixel is narrower than a screen pixel).
function areaShares(viewPixels, first, screenPixels, last) {
    const from = new Uint16Array(viewPixels), share = new Uint16Array(viewPixels);
    const perPixel = screenPixels / viewPixels;
    for (let i = 0; i < viewPixels; ++i) {
        const start = first + i * perPixel, end = start + perPixel;
        const whole = Math.floor(start);
        from[i] = Math.min(whole, last);
        share[i] = Math.round(256 * (Math.min(end, whole + 1) - start) / perPixel);
    }
    return {from, share};
}

// The view's pixels from the screen's as areas: every screen pixel covers the same area of the
// view, and so looks alike wherever it falls; only the view pixels on its edges are mixed.
// What the view's pixels depend on besides the screen: its size and the part of the screen shown.
function viewKey() {
    return `${view.width} ${view.height} ${screen.zoom} ${screen.left} ${screen.top}`;
}

// Only the view rows that show screen rows from changedFirst to changedLast are made again,
// unless the view itself changed; returns the view rows made, or null for none.
function areaScaled(width, height, changedFirst, changedLast) {
    const key = viewKey();
    // The rest of the view stays as it is only where it shows the screen as this view would.
    if (screen.viewKey !== key) {
        changedFirst = 0;
        changedLast = screenHeight - 1;
        screen.viewKey = key;
    }
    if (!screen.area || screen.area.key !== key) {
        const image = viewContext.createImageData(view.width, view.height);
        screen.area = {key, image, out: new Uint32Array(image.data.buffer),
                       x: areaShares(view.width, screen.left, width, screenWidth - 1),
                       y: areaShares(view.height, screen.top, height, screenHeight - 1),
                       row: new Uint32Array(screenWidth)};
    }
    const {out, x, y, row} = screen.area, words = screen.words;
    // Two colours (RGBA words) mixed, share of 256 the first's: red and blue, then green, each
    // in its own bytes of one product.
    const mix = (a, b, share) => {
        const other = 256 - share;
        return (((a & 0xFF00FF) * share + (b & 0xFF00FF) * other) >>> 8 & 0xFF00FF) |
               (((a & 0xFF00) * share + (b & 0xFF00) * other) >>> 8 & 0xFF00) | 0xFF000000;
    };
    let made = null;
    for (let j = 0; j < view.height; ++j) {
        if (y.from[j] + 1 < changedFirst || y.from[j] > changedLast) continue;
        made = made ? {first: made.first, last: j} : {first: j, last: j};
        // The two screen rows this view row covers, mixed by their shares.
        const top = y.from[j] * screenWidth, bottom = Math.min(y.from[j] + 1, screenHeight - 1) * screenWidth;
        const upper = y.share[j];
        if (upper === 256) {
            row.set(words.subarray(top, top + screenWidth));
        } else {
            for (let i = 0; i < screenWidth; ++i) row[i] = mix(words[top + i], words[bottom + i], upper);
        }
        for (let i = 0, at = j * view.width; i < view.width; ++i, ++at) {
            const left = x.from[i], share = x.share[i];
            out[at] = share === 256 ? row[left] : mix(row[left], row[Math.min(left + 1, screenWidth - 1)], share);
        }
    }
    return made;
}

// The view's width at the largest whole scale of device pixels that fits the window below the
// page's other lines, from one pixel on; 0 where that is below one CSS pixel a pixel.
function wholeScaleWidth(viewWidth, viewHeight, ratio) {
    const answer = document.getElementById("answer");
    const spareHeight = document.body.scrollHeight - screenBox.offsetHeight - (answer.hidden ? 0 : answer.offsetHeight);
    const scale = Math.max(1, Math.floor(Math.min((viewWidth - 16) * ratio / screenWidth,
                                                  (viewHeight - spareHeight - 8) * ratio / screenHeight)));
    const width = scale * screenWidth / ratio;
    return width >= screenWidth && width <= viewWidth ? width : 0;
}

// The layout and the view's width in CSS pixels. A touch screen gets the controls for a finger.
// A window that has room for the screen at a whole scale of at least one CSS pixel a pixel
// gets that; a tablet, or a window too small for it (a phone), gets the screen the full width
// upright, or on its side the full height with the controls beside it (300 px of them on a
// tablet, 380 on a phone, where they take more lines).
function chooseLayout(viewWidth, viewHeight, ratio) {
    const touch = matchMedia("(pointer: coarse)").matches;
    document.body.dataset.touch = touch ? "yes" : "no";
    const tablet = touch && Math.min(viewWidth, viewHeight) >= 600;
    document.body.dataset.layout = "wide";
    const whole = tablet ? 0 : wholeScaleWidth(viewWidth, viewHeight, ratio);
    if (whole) return {layout: "wide", width: whole};
    if (viewWidth < viewHeight || viewWidth * screenHeight / screenWidth <= viewHeight * 0.75)
        return {layout: tablet ? "tablet" : "narrow", width: viewWidth};
    const panel = tablet ? 300 : Math.min(380, viewWidth * 0.45);
    const height = Math.min(viewHeight, (viewWidth - panel) * screenHeight / screenWidth);
    return {layout: "landscape", width: height * screenWidth / screenHeight};
}

// The view at the size the layout gives it, its own pixels the device pixels it covers. Where
// those are a whole multiple of the screen's (a window), each screen pixel is a square of whole
// device pixels. Where they are not (a phone's 1,170 device pixels across for the screen's
// 640), each screen pixel covers the same area of them, 1.83 x 1.83, with its edges shared
// with its neighbours: unsmoothed, a pixel would be one or two device pixels in turn and the
// rows of points would show bands (moire); smoothed as a whole (bilinear), the points would
// still come out brighter or dimmer in bands. Shared by area, every point looks alike.
export function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const viewWidth = document.documentElement.clientWidth, viewHeight = window.innerHeight;
    const {layout, width: cssWidth} = chooseLayout(viewWidth, viewHeight, ratio);
    document.body.dataset.layout = layout;
    const cssHeight = cssWidth * screenHeight / screenWidth;
    screenBox.style.width = `${cssWidth}px`;
    screenBox.style.height = `${cssHeight}px`;
    const devicePixels = Math.round(cssWidth * ratio);
    if (view.width !== devicePixels) {
        view.width = devicePixels;
        view.height = Math.round(cssHeight * ratio);
    }
    askForView();
}

// ---- zoom ----

function setZoom(zoom) {
    screen.zoom = zoom;
    document.body.dataset.zoom = String(zoom);
    const next = zoom === 4 ? 1 : 2 * zoom;
    const button = document.getElementById("zoom");
    button.textContent = `Zoom ${next}x`;
    button.setAttribute("aria-pressed", zoom > 1 ? "true" : "false");
    moveView(screen.left, screen.top);
}

// Keeps the zoomed view within the screen.
function moveView(left, top) {
    const width = screenWidth / screen.zoom, height = screenHeight / screen.zoom;
    screen.left = Math.round(Math.min(Math.max(left, 0), screenWidth - width));
    screen.top = Math.round(Math.min(Math.max(top, 0), screenHeight - height));
    askForView();
}

// The zoom button goes 1x, 2x, 4x and back, about the middle of what is seen; a drag on the
// zoomed screen moves it, and is no tap (no keyboard, no key).
export function listenForZoom() {
    document.getElementById("zoom").addEventListener("click", () => {
        const middleX = screen.left + screenWidth / screen.zoom / 2;
        const middleY = screen.top + screenHeight / screen.zoom / 2;
        const zoom = screen.zoom === 4 ? 1 : 2 * screen.zoom;
        setZoom(zoom);
        moveView(middleX - screenWidth / zoom / 2, middleY - screenHeight / zoom / 2);
    });
    screenBox.addEventListener("pointerdown", (event) => {
        if (screen.zoom === 1) return;
        screen.drag = {id: event.pointerId, x: event.clientX, y: event.clientY,
                       left: screen.left, top: screen.top, moved: false};
        screenBox.setPointerCapture(event.pointerId);
    });
    screenBox.addEventListener("pointermove", (event) => {
        const drag = screen.drag;
        if (!drag || drag.id !== event.pointerId) return;
        const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
        if (Math.abs(dx) + Math.abs(dy) > 6) drag.moved = true;
        if (!drag.moved) return;
        event.preventDefault();
        // A CSS pixel of the view is screenWidth / zoom / its width of the screen's pixels.
        const perPixel = screenWidth / screen.zoom / screenBox.clientWidth;
        moveView(drag.left - dx * perPixel, drag.top - dy * perPixel);
    });
    const endDrag = (event) => {
        const drag = screen.drag;
        if (!drag || drag.id !== event.pointerId) return;
        screen.drag = null;
        if (drag.moved) screen.dragEnded = event.timeStamp;
    };
    screenBox.addEventListener("pointerup", endDrag);
    screenBox.addEventListener("pointercancel", endDrag);
    // The click that ends a drag is not a tap on the screen (no keyboard, no key).
    screenBox.addEventListener("click", (click) => {
        if (click.timeStamp - screen.dragEnded < 500) {
            click.stopImmediatePropagation();
            click.preventDefault();
        }
    }, {capture: true});
    setZoom(1);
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
    view.focus({preventScroll: true});
}
