// RunSettings: the run's switches, read once at start from the command line and the
// environment (app/CommandLine) and read by every layer; nothing below app/ reads the
// environment itself. In order of use:
//   runSettings          the record itself, filled at start
//   resetRunSettings()   back to the defaults: a run that was told nothing
#pragma once

// Where the writer thread is on from the start: wherever there are threads. The page has none;
// there every line is written at once, with the same bytes and codes.
#if defined(__EMSCRIPTEN__)
constexpr bool writerThreadByDefault = false;
#else
constexpr bool writerThreadByDefault = true;
#endif

// The texts point into the process's arguments and environment, which outlive the run.
struct RunSettings {
    // The results file's name ("-" is standard output), and the digits on standard output
    // as one plain number (--digits).
    const char* resultsFileName = "answer.txt";
    bool digitsToStandardOutput = false;
    // The display asked for ("window", "terminal", "none"); null: the host's default.
    const char* displayName = nullptr;
    // The directory the pictures of the key waits are saved in; null: no pictures.
    const char* picturesDirectory = nullptr;
    // The window's whole-number zoom, 1 to 16; 0: the largest that fits the screen.
    int windowScale = 0;
    // Key waits go on by themselves once their screen is shown (--no-wait).
    bool keyWaitsSkipped = false;
    // A run that ends normally says where the digits went, when standard error is a terminal.
    bool closingLineWanted = true;
    // With no display and a terminal on standard input, the prompts, the answers and the wait
    // hints are written to standard error, so that nothing is typed blind; off where nothing
    // is typed (--digits with all three answers given).
    bool dialogueOnTerminal = true;
    // Lines go to the writer thread; off, every line is written at once. It turns off for good
    // when the thread or its ring cannot be had.
    bool overlappedWrites = writerThreadByDefault;
    // For the tests: the next start of the writer fails as a thread refused by the host does.
    bool refuseWriterThread = false;
    // For the tests and benchmarks: the digits copied from one period back once they repeat
    // (off: every digit computed), and the integer long division where every step is exact
    // (off: every digit by the extended steps). The same digits either way.
    bool digitCycleAllowed = true;
    bool exactDigitsAllowed = true;
    // For the tests and benchmarks: the whole-number digits made and written in chunks where
    // nothing sees the pages (off: a map row at a time, as where they are seen). The same file.
    bool digitChunksAllowed = true;
    // The host's environment as the displays and the adapter's classification read it: null
    // where unset.
    const char* terminalType = nullptr;    // TERM
    const char* colourTerminal = nullptr;  // COLORTERM
    const char* x11Display = nullptr;      // DISPLAY
    const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
    const char* cgaSnowCheck = nullptr;    // CGASNOWCHK
    const char* herculesSwitch = nullptr;  // HERC
    const char* vgaSwitch = nullptr;       // VGA
};

extern RunSettings runSettings;

// The defaults; a test that changes a switch calls this (through resetProgramState) after.
void resetRunSettings();
