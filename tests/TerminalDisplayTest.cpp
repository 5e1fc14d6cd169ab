// The terminal display: the keys a terminal sends, the look of the screen's cells, and whole
// runs in a real terminal (tmux), with the keys typed and the screen read back, colours and all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/CodePage437.h"
#include "platform/pc/Glyphs.h"
#include "platform/pc/PcKeyboard.h"
#include "platform/pc/Surface.h"
#include "platform/runtime/RunSettings.h"
#include "platform/terminal/TerminalDisplay.h"
#include "platform/terminal/TerminalKeys.h"
#include "tests/RunProgram.h"

extern char** environ;

namespace {

using testrun::fileExists;
using testrun::fileLines;
using testrun::readFile;
using testrun::TempDirectory;
using testrun::writeFile;

// ---- keys ----

struct KeyCase {
    const char* bytes;    // "" stands for one NUL byte
    int character, scan;  // -1: the bytes make no key
};

KeyDecoding decodeAll(const std::string& bytes, bool complete, KeyPress* key, size_t* used) {
    return decodeTerminalKey(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             complete, key, used);
}

// Every sequence is taken whole and gives the PC's pair (or no key at all).
TEST(TerminalKeysTest, SequencesOfXtermAndTmuxArePcKeys) {
    const KeyCase cases[] = {
        {"a", 'a', 0x1E},          {"Q", 'Q', 0x10},
        {"5", '5', 0x06},          {"\r", 13, 0x1C},
        {"\n", 13, 0x1C},          {"\x7f", 8, 0x0E},
        {"\b", 8, 0x0E},           {"\t", 9, 0x0F},
        {"\x01", 1, 0x1E},         {"", 0, 0x03},
        {"\x1b[A", 0, 0x48},       {"\x1b[B", 0, 0x50},
        {"\x1b[C", 0, 0x4D},       {"\x1b[D", 0, 0x4B},
        {"\x1bOA", 0, 0x48},       {"\x1bOD", 0, 0x4B},
        {"\x1b[H", 0, 0x47},       {"\x1b[F", 0, 0x4F},
        {"\x1bOH", 0, 0x47},       {"\x1bOF", 0, 0x4F},
        {"\x1b[1~", 0, 0x47},      {"\x1b[4~", 0, 0x4F},
        {"\x1b[7~", 0, 0x47},      {"\x1b[8~", 0, 0x4F},
        {"\x1b[2~", 0, 0x52},      {"\x1b[3~", 0, 0x53},
        {"\x1b[5~", 0, 0x49},      {"\x1b[6~", 0, 0x51},
        {"\x1bOP", 0, 0x3B},       {"\x1bOQ", 0, 0x3C},
        {"\x1bOR", 0, 0x3D},       {"\x1bOS", 0, 0x3E},
        {"\x1b[11~", 0, 0x3B},     {"\x1b[14~", 0, 0x3E},
        {"\x1b[15~", 0, 0x3F},     {"\x1b[17~", 0, 0x40},
        {"\x1b[18~", 0, 0x41},     {"\x1b[19~", 0, 0x42},
        {"\x1b[20~", 0, 0x43},     {"\x1b[21~", 0, 0x44},
        {"\x1b[[A", 0, 0x3B},      {"\x1b[[E", 0, 0x3F},
        {"\x1b[23~", -1, -1},      {"\x1b[24~", -1, -1},
        {"\x1b[1;2P", 0, 0x54},    {"\x1b[1;5P", 0, 0x5E},
        {"\x1b[1;3P", 0, 0x68},    {"\x1b[21;2~", 0, 0x5D},
        {"\x1b[1;5D", 0, 0x73},    {"\x1b[1;5C", 0, 0x74},
        {"\x1b[1;2D", 0, 0x4B},    {"\x1b[1;3D", -1, -1},
        {"\x1b[1;5A", -1, -1},     {"\x1b[5;5~", 0, 0x84},
        {"\x1b[Z", 0, 0x0F},       {"\x1b[?1;2c", -1, -1},
        {"\x1b[200~", -1, -1},     {"\x1bOp", '0', 0x0B},
        {"\xc3\xa9", 0x82, 0},     {"\xc3\xbc", 0x81, 0},
        {"\xe2\x96\x91", 0xB0, 0}, {"\xe2\x82\xac", -1, -1},
        {"\xff", -1, -1},
    };
    for (const KeyCase& c : cases) {
        std::string bytes = c.bytes[0] == '\0' ? std::string(1, '\0') : std::string(c.bytes);
        SCOPED_TRACE(testing::PrintToString(bytes));
        KeyPress key{0xEE, 0xEE};
        size_t used = 0;
        KeyDecoding result = decodeAll(bytes, false, &key, &used);
        EXPECT_EQ(used, bytes.size());
        if (c.character < 0) {
            EXPECT_EQ(result, KeyDecoding::noKey);
        } else {
            ASSERT_EQ(result, KeyDecoding::key);
            EXPECT_EQ(key.character, c.character);
            EXPECT_EQ(key.scanCode, c.scan);
        }
    }
}

// A lone ESC waits for what may follow; once nothing followed in time it is the Esc key, and
// the bytes after it are keys of their own.
TEST(TerminalKeysTest, LoneEscapeIsTheEscKeyAfterTheWait) {
    const char* beginnings[] = {"\x1b", "\x1b[", "\x1bO", "\x1b[1;", "\x1b[[", "\xc3"};
    for (const char* bytes : beginnings) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        KeyPress key{};
        size_t used = 0;
        EXPECT_EQ(decodeAll(bytes, false, &key, &used), KeyDecoding::needMore);
        KeyDecoding late = decodeAll(bytes, true, &key, &used);
        EXPECT_EQ(used, 1u);
        if (bytes[0] == '\x1b') {
            ASSERT_EQ(late, KeyDecoding::key);
            EXPECT_EQ(key.character, 27);
            EXPECT_EQ(key.scanCode, 0x01);
        } else {
            EXPECT_EQ(late, KeyDecoding::noKey);  // half a character is dropped
        }
    }
    // Esc then a character, or two Escs, without waiting: each is a key.
    for (const char* bytes : {"\x1b"
                              "2",
                              "\x1b\x1b[A", "\x1b[1\r"}) {
        KeyPress key{};
        size_t used = 0;
        ASSERT_EQ(decodeAll(bytes, false, &key, &used), KeyDecoding::key);
        EXPECT_EQ(used, 1u);
        EXPECT_EQ(key.character, 27);
    }
}

// The terminal display reading a terminal: an ESC whose sequence comes in a later read, a few
// milliseconds on, is the start of that sequence (a cursor key), and a lone ESC after which
// nothing comes within the wait is the Esc key. The display runs in a child of its own on a
// pseudo-terminal, which reports the pairs it takes.
void reportTerminalKeys(const std::string& terminal, int readyEnd, int reportEnd, size_t count) {
    setsid();
    int handle = open(terminal.c_str(), O_RDWR);
    if (handle < 0 || dup2(handle, STDIN_FILENO) < 0 || dup2(handle, STDOUT_FILENO) < 0) _exit(2);
    runSettings.terminalType = "xterm";
    if (!terminalDisplay.open()) _exit(3);
    const char ready = 'r';
    if (write(readyEnd, &ready, 1) != 1) _exit(4);
    for (size_t taken = 0; taken < count;) {
        KeyPress key;
        if (!terminalDisplay.takeKey(&key)) {
            terminalDisplay.awaitKey();
            continue;
        }
        const uint8_t pair[2] = {key.character, key.scanCode};
        if (write(reportEnd, pair, 2) != 2) _exit(5);
        ++taken;
    }
    terminalDisplay.close();
    _exit(0);
}

TEST(TerminalKeysTest, EscapeWaitTellsTheEscKeyFromASplitSequence) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    int ready[2], report[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(report), 0);
    const std::vector<std::pair<int, int>> expected = {{0, 0x48}, {27, 0x01}, {'x', 0x2D}};
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) reportTerminalKeys(terminal, ready[1], report[1], expected.size());
    close(ready[1]);
    close(report[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the terminal display did not open";
    auto send = [&](const char* bytes, int thenMilliseconds) {
        ASSERT_EQ(write(master, bytes, std::strlen(bytes)),
                  static_cast<ssize_t>(std::strlen(bytes)));
        std::this_thread::sleep_for(std::chrono::milliseconds(thenMilliseconds));
    };
    send("\x1b", 10);  // the cursor key Up, its ESC alone in the first read
    send("[A", 100);
    send("\x1b", 150);  // the Esc key: nothing follows within the wait
    send("x", 0);
    std::vector<std::pair<int, int>> got;
    uint8_t pair[2];
    pollfd wait = {report[0], POLLIN, 0};
    while (got.size() < expected.size() && poll(&wait, 1, 10000) > 0 &&
           read(report[0], pair, 2) == 2)
        got.emplace_back(pair[0], pair[1]);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(testrun::waitForChild(child, 10), 0);
    close(ready[0]);
    close(report[0]);
    close(master);
}

// ---- the character set ----

// The table is the PC's: the symbols of the control codes, the blocks and the box drawing,
// blanks as spaces, and every other glyph a distinct character that reads back to its byte.
TEST(TerminalKeysTest, CodePage437TableRoundTrips) {
    const std::pair<int, char32_t> known[] = {
        {0, U' '},        {32, U' '},       {255, U' '},      {1, U'\u263A'},   {3, U'\u2665'},
        {176, U'\u2591'}, {177, U'\u2592'}, {178, U'\u2593'}, {179, U'\u2502'}, {201, U'\u2554'},
        {218, U'\u250C'}, {219, U'\u2588'}, {220, U'\u2584'}, {223, U'\u2580'}, {254, U'\u25A0'},
        {127, U'\u2302'}, {130, U'\u00E9'}, {225, U'\u00DF'}, {65, U'A'},       {126, U'~'},
    };
    for (auto [byte, character] : known)
        EXPECT_EQ(unicodeOfCp437(static_cast<uint8_t>(byte)), character) << byte;
    for (int byte = 1; byte < 255; ++byte) {
        if (byte == 32) continue;
        char32_t character = unicodeOfCp437(static_cast<uint8_t>(byte));
        EXPECT_GE(character, 32u) << byte;
        EXPECT_EQ(cp437OfUnicode(character), byte) << byte;
    }
    char bytes[4];
    EXPECT_EQ(encodeUtf8(U'\u2580', bytes), 3);
    EXPECT_EQ(std::string(bytes, 3), "\xe2\x96\x80");
    EXPECT_EQ(encodeUtf8(U'\u00E9', bytes), 2);
    EXPECT_EQ(std::string(bytes, 2), "\xc3\xa9");
}

// ---- the look of a cell ----

class TerminalCellTest : public testing::Test {
protected:
    void SetUp() override { clearSurface(); }
    void TearDown() override { clearSurface(); }
    static void invertCell(int row, int column) {
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x) {
                int px = column * cellWidth + x, py = row * cellHeight + y;
                storePixel(px, py, static_cast<uint8_t>(readPixel(px, py) ^ 15));
            }
    }
};

// Draws what a terminal cell shows into an 8 x 16 bitmap of colours, by the glyph of its
// character: what the user sees, if the terminal's font is the PC's.
std::vector<uint8_t> shownPixels(const TerminalCell& look) {
    int byte = look.character == U' ' ? 32 : cp437OfUnicode(look.character);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            pixels.push_back(byte >= 0 && (glyphs[byte][y] >> (7 - x) & 1) ? look.foreground
                                                                           : look.background);
    return pixels;
}

std::vector<uint8_t> cellPixels(int row, int column) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            pixels.push_back(readPixel(column * cellWidth + x, row * cellHeight + y));
    return pixels;
}

// Every glyph drawn in two colours, either way round (the block cursor over a character is
// its inverse), prints as a character that looks exactly like the cell; in the plain colours
// of text it is the glyph's own character.
TEST_F(TerminalCellTest, EveryGlyphInTwoColoursIsItsCharacter) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        drawGlyphCell(3, 7, static_cast<uint8_t>(byte), 15);
        TerminalCell look = terminalCellLook(3, 7);
        EXPECT_EQ(shownPixels(look), cellPixels(3, 7));
        if (byte < 219 || byte > 223) {  // one colour, or a half block with a twin
            EXPECT_EQ(look.character, unicodeOfCp437(static_cast<uint8_t>(byte)));
            EXPECT_EQ(look.background, 0);
        }
        invertCell(3, 7);
        EXPECT_EQ(shownPixels(terminalCellLook(3, 7)), cellPixels(3, 7));
    }
    drawGlyphCell(0, 0, 'x', 12);
    EXPECT_EQ(terminalCellLook(0, 0), (TerminalCell{U'x', 12, 0}));
}

// Blank cells and the cursor on a blank are spaces; the picture is half blocks in the
// dominant colours, the background counting only where a half has nothing else.
TEST_F(TerminalCellTest, PictureCellsAreHalfBlocksOfTheDominantColours) {
    EXPECT_EQ(terminalCellLook(29, 79), (TerminalCell{U' ', 0, 0}));
    drawGlyphCell(1, 1, ' ', 15);
    invertCell(1, 1);
    EXPECT_EQ(terminalCellLook(1, 1), (TerminalCell{U' ', 15, 15}));

    // One point: the upper half takes its colour, the lower half stays black.
    storePixel(8 * 5 + 1, 16 * 2 + 1, 4);
    EXPECT_EQ(terminalCellLook(2, 5), (TerminalCell{U'\u2580', 4, 0}));

    // A row of points like the digit map's: the upper half ties 1:1:1 (the first to reach the
    // count wins), the lower half has two points of 9 against one of 2.
    storePixel(1, 2, 3);
    storePixel(4, 2, 1);
    storePixel(6, 2, 4);
    storePixel(1, 9, 2);
    storePixel(4, 12, 9);
    storePixel(6, 15, 9);
    EXPECT_EQ(terminalCellLook(0, 0), (TerminalCell{U'\u2580', 3, 9}));

    // Both halves alike: a space of that colour. Row 30, below the text area, is picture too.
    storePixel(8 * 79 + 2, 16 * 29 + 1, 6);
    storePixel(8 * 79 + 2, 16 * 29 + 14, 6);
    EXPECT_EQ(terminalCellLook(29, 79), (TerminalCell{U' ', 6, 6}));
}

// Bytes in the surface that are no colour (the row plot stores a digit's text byte less '0',
// so a NUL read back from a damaged file is 208) look as their low four bits do, as on a VGA:
// never an index past the 16 colours (the sanitizers' builds catch one).
TEST_F(TerminalCellTest, BytesThatAreNoColourLookAsTheirLowFourBits) {
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            surfacePixels[y][x] = static_cast<uint8_t>('\0' - '0');
    EXPECT_EQ(terminalCellLook(0, 0), (TerminalCell{U' ', 0, 0}));
    surfacePixels[16 * 2 + 1][8 * 5 + 1] = 0xF4;
    EXPECT_EQ(terminalCellLook(2, 5), (TerminalCell{U'\u2580', 4, 0}));
    drawGlyphCell(4, 4, 'x', 12);
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            surfacePixels[4 * cellHeight + y][4 * cellWidth + x] |= 0xF0;
    EXPECT_EQ(terminalCellLook(4, 4), (TerminalCell{U'x', 12, 0}));
}

// ---- whole runs in tmux ----

// Runs a command, waits for it, and returns what it wrote on standard output. The output goes
// through a file: a tmux server started by the command keeps its descriptors open.
std::string commandOutput(const std::vector<std::string>& arguments, int* status = nullptr) {
    testrun::Spawn spawn;
    spawn.command = arguments;
    // A tmux of our own even when the tests run inside one.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "TMUX=", 5) != 0) spawn.environment.push_back(*entry);
    std::string text;
    int exitCode = testrun::runCommand(spawn, 60, &text);
    if (status != nullptr) *status = exitCode;
    return text;
}

bool tmuxAvailable() {
    int status = -1;
    commandOutput({"tmux", "-V"}, &status);
    return status == 0;
}

// One cell of a captured pane: its character (UTF-8) and colours (0xRRGGBB, -1 the default).
struct Captured {
    std::string text = " ";
    long foreground = -1, background = -1;
};
using Screen = std::vector<std::vector<Captured>>;

// Reads `capture-pane -p -e -N` output: SGR colour sequences and UTF-8 characters.
Screen parseCapture(const std::string& dump) {
    Screen screen;
    long foreground = -1, background = -1;
    size_t at = 0;
    std::vector<Captured> line;
    while (at < dump.size()) {
        unsigned char byte = static_cast<unsigned char>(dump[at]);
        if (byte == '\n') {
            screen.push_back(line);
            line.clear();
            ++at;
        } else if (byte == 0x1b && at + 1 < dump.size() && dump[at + 1] == '[') {
            size_t end = dump.find_first_of("ABCDEFGHJKSTfmnsu", at + 2);
            if (end == std::string::npos) break;
            if (dump[end] == 'm') {
                std::vector<long> numbers;
                std::string parameters = dump.substr(at + 2, end - at - 2);
                size_t start = 0;
                while (start <= parameters.size()) {
                    size_t semicolon = parameters.find(';', start);
                    if (semicolon == std::string::npos) semicolon = parameters.size();
                    numbers.push_back(
                        std::atol(parameters.substr(start, semicolon - start).c_str()));
                    start = semicolon + 1;
                }
                for (size_t i = 0; i < numbers.size(); ++i) {
                    long n = numbers[i];
                    if (n == 0) {
                        foreground = background = -1;
                    } else if ((n == 38 || n == 48) && i + 4 < numbers.size() &&
                               numbers[i + 1] == 2) {
                        long rgb = numbers[i + 2] << 16 | numbers[i + 3] << 8 | numbers[i + 4];
                        (n == 38 ? foreground : background) = rgb;
                        i += 4;
                    } else if (n == 39) {
                        foreground = -1;
                    } else if (n == 49) {
                        background = -1;
                    }
                }
            }
            at = end + 1;
        } else {
            size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            line.push_back(Captured{dump.substr(at, length), foreground, background});
            at += length;
        }
    }
    if (!line.empty()) screen.push_back(line);
    return screen;
}

// The text of a captured row, trailing blanks dropped.
std::string rowText(const std::string& plain, int row) {
    size_t start = 0;
    for (int r = 0; r < row && start != std::string::npos; ++r) {
        start = plain.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    std::string text = plain.substr(start, plain.find('\n', start) - start);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

constexpr long white = 0xFFFFFF, black = 0x000000, cyan = 0x00AAAA, darkGrey = 0x555555;

std::string halfBlocks(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\u2580";
    return text;
}

// A tmux server of our own with one 100 x 40 pane, and a directory to run in; the server is
// killed whatever happens.
class TerminalRun {
public:
    TerminalRun() {
        static int sessions = 0;
        socket = "longdiv-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    }
    ~TerminalRun() {
        if (started) tmux({"kill-server"});
    }

    std::string tmux(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"tmux", "-L", socket});
        return commandOutput(arguments);
    }

    // Starts the pane with a command line.
    void startPane(const std::string& command, int columns = 100) {
        tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y", "40",
              "-s", "run", command});
        started = true;
    }

    // Starts longdiv in the directory from a script that keeps the modes before and after it,
    // its exit status, and then keeps the pane open. Standard error goes to the pane, standard
    // output too unless redirected. The process number of longdiv is in the file longdiv.pid.
    // A command given as before runs first (the keys typed meanwhile wait in the terminal), and
    // then the pane is not waited for.
    void startLongdiv(const std::string& redirection = "", const std::string& display = "terminal",
                      const std::string& before = "") {
        std::string script = "trap ':' INT\n";  // Ctrl-C is for longdiv; the script goes on
        script += "cd '" + directory.path + "'\n";
        script += "stty -g > stty.before\n";
        if (!before.empty()) script += before + "\n";
        script += "COLORTERM=truecolor LONGDIV_DISPLAY=" + display +
                  " TZ=UTC sh -c 'echo $$ > "
                  "longdiv.pid; exec \"$0\" \"$@\"' '" LONGDIV_BINARY "' " +
                  redirection + "\n";
        script += "echo $? > status.new\n";
        script += "stty -g > stty.after\n";
        script += "mv status.new status\n";
        script += "exec sleep 600\n";
        writeFile(directory.file("run.sh"), script);
        startPane("bash '" + directory.file("run.sh") + "'");
        if (redirection.empty() && display == "terminal" && before.empty()) waitForRow(0, "Top #:");
    }

    // A command for startLongdiv's before that holds the program back until release(): keys
    // sent meanwhile are typed ahead, whatever the machine's load.
    static constexpr const char* untilReleased = "while [ ! -e go ]; do sleep 0.01; done";
    void release() { writeFile(directory.file("go"), ""); }

    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> arguments = {"send-keys", "-t", "run", "--"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        tmux(arguments);
    }

    std::string plain() { return tmux({"capture-pane", "-p", "-N", "-t", "run"}); }
    Screen coloured() {
        return parseCapture(tmux({"capture-pane", "-p", "-e", "-N", "-t", "run"}));
    }

    // Waits (at most 15 s) until the condition holds on the pane's text.
    bool waitUntil(const std::function<bool(const std::string&)>& condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        std::string text;
        while (std::chrono::steady_clock::now() < deadline) {
            text = plain();
            if (condition(text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the pane never showed what was waited for; it shows:\n" << text;
        return false;
    }
    bool waitForRow(int row, const std::string& text) {
        return waitUntil([&](const std::string& screen) { return rowText(screen, row) == text; });
    }
    // The picture at a wait: the first cell is a half block.
    bool waitForPicture() {
        return waitUntil(
            [](const std::string& screen) { return rowText(screen, 0).rfind("\u2580", 0) == 0; });
    }

    // Waits for longdiv to end; its exit status, -1 when it did not end.
    int exitStatus() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!fileExists(directory.file("status"))) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::atoi(readFile(directory.file("status")).c_str());
    }

    void expectModesRestored() {
        std::string before = readFile(directory.file("stty.before"));
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(readFile(directory.file("stty.after")), before);
    }

    // The cell of the block cursor: a white space.
    void expectCursorAt(int row, int column) {
        Screen screen = coloured();
        ASSERT_GT(screen.size(), static_cast<size_t>(row));
        ASSERT_GT(screen[row].size(), static_cast<size_t>(column));
        EXPECT_EQ(screen[row][column].text, " ");
        EXPECT_EQ(screen[row][column].background, white) << "row " << row << " column " << column;
    }

    TempDirectory directory;

private:
    std::string socket;
    bool started = false;
};

class TerminalDisplayTest : public testing::Test {
protected:
    void SetUp() override {
#ifdef LONGDIV_TEST_EMULATOR
        GTEST_SKIP() << "not in a cross build: tmux starts the program itself, without the "
                        "emulator it needs";
#endif
        if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    }
};

// A run typed with the editing keys: prompts and echo where they belong, the block cursor
// after the echo, the picture's colours at the final wait, and the terminal as it was.
TEST_F(TerminalDisplayTest, TypedRunShowsPromptsEchoAndPicture) {
    TerminalRun run;
    run.startLongdiv();
    run.expectCursorAt(0, 6);
    // What each answer is for stands on the line below the screen while it is typed.
    EXPECT_TRUE(run.waitForRow(30, "type the dividend and press Enter"));
    run.keys({"19"});
    ASSERT_TRUE(run.waitForRow(0, "Top #:19"));
    run.expectCursorAt(0, 8);
    Screen screen = run.coloured();
    EXPECT_EQ(screen[0][0].text, "T");
    EXPECT_EQ(screen[0][0].foreground, white);
    EXPECT_EQ(screen[0][0].background, black);
    run.keys({"Escape"});  // erases the whole line
    ASSERT_TRUE(run.waitForRow(0, "Top #:"));
    run.expectCursorAt(0, 6);
    run.keys({"22", "Enter"});
    ASSERT_TRUE(run.waitForRow(1, "Bottom #:"));
    EXPECT_TRUE(run.waitForRow(30, "type the divisor and press Enter"));
    run.keys({"78", "Left"});  // the Left arrow erases the 8
    ASSERT_TRUE(run.waitForRow(1, "Bottom #:7"));
    run.keys({"Enter", "55", "BSpace"});
    ASSERT_TRUE(run.waitForRow(2, "Decimal Places #:5"));
    EXPECT_EQ(rowText(run.plain(), 30), "type the number of decimal places and press Enter");
    run.expectCursorAt(2, 18);
    EXPECT_EQ(rowText(run.plain(), 0), "Top #:22");
    run.keys({"Enter"});

    // The final wait of 22 / 7 to 5 places: the integer part 3 (cyan) and the digits 1, 4, 2
    // share the first cell's upper half, where 3 comes first; the 8 is alone in the second.
    ASSERT_TRUE(run.waitForRow(30, "press a key to finish"));
    ASSERT_TRUE(run.waitForRow(0, halfBlocks(2)));
    screen = run.coloured();
    ASSERT_GE(screen.size(), 30u);
    EXPECT_EQ(screen[0][0].foreground, cyan);
    EXPECT_EQ(screen[0][0].background, black);
    EXPECT_EQ(screen[0][1].foreground, darkGrey);
    EXPECT_EQ(screen[0][1].background, black);
    for (int row = 0; row < 30; ++row) {
        ASSERT_GE(screen[row].size(), 80u);
        for (int column = row == 0 ? 2 : 0; column < 80; ++column) {
            EXPECT_EQ(screen[row][column].text, " ") << row << ", " << column;
            EXPECT_EQ(screen[row][column].background, black) << row << ", " << column;
        }
    }
    run.keys({"x"});
    EXPECT_EQ(run.exitStatus(), 0);
    run.expectModesRestored();
    std::string answer = readFile(run.directory.file("answer.txt"));
    EXPECT_NE(answer.find("\" 22 / 7 =\"\r\n\"\"\r\n3\r\n\" 1 4 2 8 5\"\r\n\"Time Finished: "),
              std::string::npos)
        << answer;
    // Back on the main screen, nothing of the program's screen is left.
    EXPECT_EQ(run.plain().find("Top #:"), std::string::npos);
}

// Keys typed before the program takes the terminal over: the terminal's line mode has made each
// Enter a line feed, which is Enter all the same; the same for line feeds pasted into the run.
TEST_F(TerminalDisplayTest, EnterTypedAheadOrPastedAsLineFeeds) {
    for (bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed ahead");
        TerminalRun run;
        run.startLongdiv("", "terminal", pasted ? "" : TerminalRun::untilReleased);
        if (pasted) {
            ASSERT_TRUE(run.waitForRow(0, "Top #:"));
            run.tmux({"set-buffer", "--", "22\n7\n5\n"});
            run.tmux({"paste-buffer", "-r", "-t", "run"});  // -r: the line feeds as they are
        } else {
            run.keys({"22", "Enter", "7", "Enter", "5", "Enter"});
            // The terminal's line mode echoes them: they are in its input, ahead of the program.
            ASSERT_TRUE(run.waitUntil(
                [](const std::string& text) { return text.rfind("22\n7\n5\n", 0) == 0; }));
            run.release();
        }
        ASSERT_TRUE(run.waitForRow(0, halfBlocks(2)));
        run.keys({"x"});
        EXPECT_EQ(run.exitStatus(), 0);
        std::string answer = readFile(run.directory.file("answer.txt"));
        EXPECT_NE(
            answer.find("\" 5 decimal places.\"\r\n\"\"\r\n\" 22 / 7 =\"\r\n\"\"\r\n3\r\n\" 1 "
                        "4 2 8 5\"\r\n"),
            std::string::npos)
            << answer;
        run.expectModesRestored();
    }
}

// The type-ahead's screen: each answer on its line, with no line feed shown as a character.
TEST_F(TerminalDisplayTest, TypedAheadAnswersOnTheirLines) {
    TerminalRun run;
    run.startLongdiv("", "terminal", TerminalRun::untilReleased);
    run.keys({"22", "Enter", "7", "Enter", "5"});
    ASSERT_TRUE(
        run.waitUntil([](const std::string& text) { return text.rfind("22\n7\n5", 0) == 0; }));
    run.release();
    ASSERT_TRUE(run.waitForRow(2, "Decimal Places #:5"));
    EXPECT_EQ(rowText(run.plain(), 0), "Top #:22");
    EXPECT_EQ(rowText(run.plain(), 1), "Bottom #:7");
    run.keys({"Enter"});
    ASSERT_TRUE(run.waitForRow(0, halfBlocks(2)));
    run.keys({"x"});
    EXPECT_EQ(run.exitStatus(), 0);
}

// No display with the terminal on standard input: the prompts and the wait hint on standard
// error, the terminal echoing what is typed, and after the run the line that says where the
// digits went; -q leaves that line out.
TEST_F(TerminalDisplayTest, NoDisplayDialogueOnStandardError) {
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "plain");
        TerminalRun run;
        run.startLongdiv(quiet ? "-q" : "", "none");
        ASSERT_TRUE(run.waitUntil(
            [](const std::string& text) { return text.find("Top #:") != std::string::npos; }));
        run.keys({"22", "Enter"});
        ASSERT_TRUE(run.waitUntil([](const std::string& text) {
            return text.find("Top #:22\nBottom #:") != std::string::npos;
        }));
        run.keys({"7", "Enter"});
        ASSERT_TRUE(run.waitUntil([](const std::string& text) {
            return text.find("Bottom #:7\nDecimal Places #:") != std::string::npos;
        }));
        run.keys({"2000", "Enter"});
        ASSERT_TRUE(run.waitUntil([](const std::string& text) {
            return text.find("Decimal Places #:2000\n(press Enter to finish)") != std::string::npos;
        }));
        run.keys({"Enter"});
        EXPECT_EQ(run.exitStatus(), 0);
        std::string pane = run.plain();
        const std::regex closing(
            "longdiv: 2,000 decimal places of 22 / 7 in answer.txt \\(\\d+\\.\\d\\d s\\)");
        EXPECT_EQ(std::regex_search(pane, closing), !quiet) << pane;
        EXPECT_EQ(fileLines(readFile(run.directory.file("answer.txt"))).size(), 15u);
    }
}

// A larger picture: 1 / 3 to 600 places fills three dot rows at the top with colour 3, so the
// whole first terminal row is cyan over black and the rest stays black. Ctrl-C at that final
// wait ends the run with 130, and the file keeps every line written so far.
TEST_F(TerminalDisplayTest, PictureOfThirdsThenCtrlC) {
    TerminalRun run;
    run.startLongdiv();
    run.keys({"1", "Enter", "3", "Enter", "600", "Enter"});
    // The row fills while the digits run: the key is sent once the final wait stands.
    ASSERT_TRUE(run.waitForRow(30, "press a key to finish"));
    ASSERT_TRUE(run.waitForRow(0, halfBlocks(80)));
    Screen screen = run.coloured();
    ASSERT_GE(screen.size(), 30u);
    for (int column = 0; column < 80; ++column) {
        ASSERT_GE(screen[0].size(), 80u);
        EXPECT_EQ(screen[0][column].foreground, cyan) << column;
        EXPECT_EQ(screen[0][column].background, black) << column;
        EXPECT_EQ(screen[1][column].background, black) << column;
        EXPECT_EQ(screen[29][column].background, black) << column;
    }
    run.keys({"C-c"});
    EXPECT_EQ(run.exitStatus(), 130);
    run.expectModesRestored();
    std::string answer = readFile(run.directory.file("answer.txt"));
    EXPECT_NE(answer.find("\" 1 / 3 =\"\r\n\"\"\r\n0\r\n"), std::string::npos) << answer;
    size_t digitLines = 0;
    for (size_t at = answer.find("\" 3 3"); at != std::string::npos;
         at = answer.find("\" 3 3", at + 1))
        ++digitLines;
    EXPECT_EQ(digitLines, 3u);  // 251, 250 and the last 99 digits
    EXPECT_EQ(answer.find("Time Finished"), std::string::npos);
    EXPECT_EQ(answer.substr(answer.size() - 2), "\r\n");
}

// The two messages, each shown until a key, and the line below the screen says what the key
// does: the refused divisor ends there (status 1, no file); the absolute values go on to a
// normal run.
TEST_F(TerminalDisplayTest, MessagesWaitForAKey) {
    struct MessageCase {
        std::vector<std::string> inputs;
        std::string message;
        std::string hint;  // on the line below the screen
        int status;
        std::string divisionLine;  // "" when no file may exist
    };
    const MessageCase cases[] = {
        {{"5", "Enter", "0", "Enter", "3", "Enter"},
         "Error! Can't Divide by 0",
         "press a key to end",
         1,
         ""},
        {{"-7", "Enter", "2", "Enter", "3", "Enter"},
         "Absolute value will be shown.",
         "press a key to go on",
         0,
         "\" 7 / 2 =\""},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.message);
        TerminalRun run;
        run.startLongdiv();
        run.keys(c.inputs);
        ASSERT_TRUE(run.waitForRow(0, c.message));
        EXPECT_EQ(rowText(run.plain(), 1), "");
        EXPECT_TRUE(run.waitForRow(30, c.hint));
        run.keys({"Space"});
        if (c.status == 0) {
            ASSERT_TRUE(run.waitForPicture());  // 3.5 at the final wait
            EXPECT_TRUE(run.waitForRow(30, "press a key to finish"));
            run.keys({"Space"});
        }
        EXPECT_EQ(run.exitStatus(), c.status);
        run.expectModesRestored();
        if (c.divisionLine.empty()) {
            EXPECT_FALSE(fileExists(run.directory.file("answer.txt")));
        } else {
            EXPECT_NE(readFile(run.directory.file("answer.txt")).find(c.divisionLine),
                      std::string::npos);
        }
    }
}

// A run-time error: the terminal is given back first, then the report stands on the main
// screen; the status is the error's code.
TEST_F(TerminalDisplayTest, RunTimeErrorReportsAfterTheTerminalIsBack) {
    TerminalRun run;
    run.startLongdiv();
    run.keys({"1E400", "Enter"});
    EXPECT_EQ(run.exitStatus(), 6);
    run.expectModesRestored();
    std::string text = run.plain();
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Error 6 at pgm-ctr: \d+)"))) << text;
    EXPECT_EQ(text.find("Top #:"), std::string::npos) << text;
    EXPECT_FALSE(fileExists(run.directory.file("answer.txt")));
}

// Asked for with standard input or output elsewhere, the display cannot start: the mode
// switch fails with error 5 after saying why.
TEST_F(TerminalDisplayTest, NeedsATerminalOnBothSides) {
    for (const char* redirection : {"< /dev/null", "> /dev/null"}) {
        SCOPED_TRACE(redirection);
        TerminalRun run;
        run.startLongdiv(redirection);
        EXPECT_EQ(run.exitStatus(), 5);
        std::string text = run.plain();
        EXPECT_NE(text.find("longdiv: the terminal display needs standard input and output to be"),
                  std::string::npos)
            << text;
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(Error 5 at pgm-ctr: \d+)"))) << text;
        run.expectModesRestored();
    }
}

// Ctrl-Z gives the shell its terminal back while the program is stopped; fg brings the screen
// back as it was, and the typing goes on.
TEST_F(TerminalDisplayTest, CtrlZStopsAndFgComesBack) {
    TerminalRun run;
    run.startPane("env PS1='$ ' bash --norc --noprofile -i");
    ASSERT_TRUE(run.waitUntil([](const std::string& text) { return text.rfind("$", 0) == 0; }));
    run.keys({"cd '" + run.directory.path +
                  "'; stty -g > stty.before; COLORTERM=truecolor LONGDIV_DISPLAY=terminal "
                  "'" LONGDIV_BINARY "'",
              "Enter"});
    ASSERT_TRUE(run.waitForRow(0, "Top #:"));
    run.keys({"12"});
    ASSERT_TRUE(run.waitForRow(0, "Top #:12"));
    run.keys({"C-z"});
    ASSERT_TRUE(run.waitUntil(
        [](const std::string& text) { return text.find("Stopped") != std::string::npos; }));
    EXPECT_EQ(run.plain().find("Top #:"), std::string::npos);
    // fg gives the program's exit status when it ends.
    run.keys(
        {"stty -g > stty.during; fg; echo $? > status.new; stty -g > stty.after; "
         "mv status.new status",
         "Enter"});
    ASSERT_TRUE(run.waitForRow(0, "Top #:12"));
    run.expectCursorAt(0, 8);
    EXPECT_EQ(readFile(run.directory.file("stty.during")),
              readFile(run.directory.file("stty.before")));
    run.keys({"3", "Enter", "7", "Enter", "5", "Enter"});
    ASSERT_TRUE(run.waitForRow(0, halfBlocks(2)));
    run.keys({"Enter"});
    EXPECT_EQ(run.exitStatus(), 0);
    run.expectModesRestored();
    EXPECT_NE(readFile(run.directory.file("answer.txt")).find("\" 123 / 7 =\""), std::string::npos);
}

// A terminal below 80 x 30 says so in a sentence above its last line, which keeps the hint;
// a terminal too narrow or too low for the sentence says the size alone. The program goes on
// meanwhile, and at full size again the whole screen is back.
TEST_F(TerminalDisplayTest, SmallTerminalSaysSoAndKeepsTheHint) {
    TerminalRun run;
    run.startLongdiv();
    run.keys({"42"});
    ASSERT_TRUE(run.waitForRow(0, "Top #:42"));
    const std::string typingHint = "type the dividend and press Enter";
    const struct {
        int columns, rows;
        std::vector<std::string> notice;  // the rows above the last one
    } sizes[] = {
        {8, 10, {"80x30"}},
        {14, 10, {"needs 80 x 30"}},
        {60, 2, {"longdiv needs 80 x 30"}},
        {60, 20, {"longdiv needs a terminal of at least 80 x 30; this one is", "60 x 20"}},
        {70, 24, {"longdiv needs a terminal of at least 80 x 30; this one is 70 x 24"}},
        {100, 29, {"longdiv needs a terminal of at least 80 x 30; this one is 100 x 29"}},
    };
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        run.tmux({"resize-window", "-t", "run", "-x", std::to_string(size.columns), "-y",
                  std::to_string(size.rows)});
        std::string hint = typingHint.substr(0, size.columns);
        hint.erase(hint.find_last_not_of(' ') + 1);
        ASSERT_TRUE(run.waitUntil([&](const std::string& text) {
            int first = size.rows - 1 - static_cast<int>(size.notice.size());
            for (size_t line = 0; line < size.notice.size(); ++line)
                if (rowText(text, first + static_cast<int>(line)) != size.notice[line])
                    return false;
            return rowText(text, size.rows - 1) == hint;
        }));
    }
    run.keys({"Enter", "7"});
    run.tmux({"resize-window", "-t", "run", "-x", "100", "-y", "40"});
    ASSERT_TRUE(run.waitUntil([](const std::string& text) {
        return text.find("longdiv needs") == std::string::npos && rowText(text, 0) == "Top #:42" &&
               rowText(text, 1) == "Bottom #:7" &&
               rowText(text, 30) == "type the divisor and press Enter";
    }));
    run.keys({"Enter", "5", "Enter"});
    ASSERT_TRUE(run.waitForPicture());
    // The final wait in a small terminal: the hint on the last row, under the sentence.
    run.tmux({"resize-window", "-t", "run", "-x", "60", "-y", "20"});
    ASSERT_TRUE(run.waitUntil([](const std::string& text) {
        return rowText(text, 18) == "60 x 20" && rowText(text, 19) == "press a key to finish";
    }));
    run.keys({"Enter"});
    EXPECT_EQ(run.exitStatus(), 0);
    run.expectModesRestored();
}

// Every signal that ends a process, sent while the digits run or the full first page waits:
// the terminal is given back (modes, main screen), the status is 128 + the signal, and the file
// holds whole lines. SIGPIPE is ignored: the run goes on until SIGTERM ends it.
TEST_F(TerminalDisplayTest, EndingSignalsGiveTheTerminalBack) {
    struct SignalCase {
        int signalNumber;
        int status;
    } cases[] = {{SIGUSR1, 138}, {SIGALRM, 142}, {SIGQUIT, 131}, {SIGPIPE, 143}};
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.signalNumber);
        TerminalRun run;
        run.startLongdiv();
        run.keys({"1", "Enter", "7", "Enter", "1E12", "Enter"});
        std::string answer = run.directory.file("answer.txt");
        ASSERT_TRUE(run.waitUntil([&](const std::string&) {
            struct stat info;
            return stat(answer.c_str(), &info) == 0 && info.st_size > 100000;
        }));
        pid_t pid = std::atoi(readFile(run.directory.file("longdiv.pid")).c_str());
        ASSERT_GT(pid, 0);
        kill(pid, c.signalNumber);
        if (c.signalNumber == SIGPIPE) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(fileExists(run.directory.file("status")));
            kill(pid, SIGTERM);
        }
        EXPECT_EQ(run.exitStatus(), c.status);
        run.expectModesRestored();
        std::string text = run.plain();
        EXPECT_EQ(text.find("\u2580"), std::string::npos) << text;
        EXPECT_EQ(text.find("Top #:"), std::string::npos) << text;
        std::string bytes = readFile(answer);
        std::vector<std::string> lines = testrun::fileLines(bytes);
        ASSERT_GT(lines.size(), 200u);
        EXPECT_EQ(lines[6].size(), 504u);
        for (size_t i = 7; i < lines.size(); ++i)
            ASSERT_EQ(lines[i].size(), 502u) << i;
    }
}

// The progress line of a run without a display, on a terminal narrower than the line: it is
// cut to the width, so it stays on one row, and it is erased at the end, by SIGTERM or by
// Ctrl-C, whose "^C" the terminal echoes after the line.
TEST_F(TerminalDisplayTest, ProgressLineFitsANarrowTerminal) {
    for (bool byCtrlC : {false, true}) {
        SCOPED_TRACE(byCtrlC ? "Ctrl-C" : "SIGTERM");
        TerminalRun run;
        std::string script = "cd '" + run.directory.path + "'\n";
        script += "ln -s /dev/null answer.txt\n";
        script += "printf '1\\n7\\n1E12\\n' > keys\n";
        script +=
            "LONGDIV_DISPLAY=none sh -c 'echo $$ > longdiv.pid; exec \"$0\" \"$@\"' "
            "'" LONGDIV_BINARY "' < keys\n";
        script += "echo \"status $?\"\n";
        script += "exec sleep 600\n";
        writeFile(run.directory.file("run.sh"), script);
        run.startPane("bash '" + run.directory.file("run.sh") + "'", 40);
        ASSERT_TRUE(run.waitUntil([](const std::string& text) {
            return rowText(text, 0).find(" of 1,000,000,000,000") != std::string::npos;
        }));
        std::string shown = run.plain();
        EXPECT_LT(rowText(shown, 0).size(), 40u) << shown;
        EXPECT_EQ(rowText(shown, 1), "") << shown;
        if (byCtrlC)
            run.keys({"C-c"});
        else
            kill(std::atoi(readFile(run.directory.file("longdiv.pid")).c_str()), SIGTERM);
        const std::string ended = byCtrlC ? "status 130" : "status 143";
        ASSERT_TRUE(run.waitUntil(
            [&](const std::string& text) { return text.find(ended) != std::string::npos; }));
        EXPECT_EQ(run.plain().find("1,000,000,000,000"), std::string::npos) << run.plain();
    }
}

// An interrupted run with standard error on a terminal says how far it got and what the file
// holds, in whole lines, its status unchanged; -q leaves that out.
TEST_F(TerminalDisplayTest, InterruptedRunSaysHowFarItGot) {
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "no -q");
        TerminalRun run;
        std::string script = "trap ':' INT\n";
        script += "cd '" + run.directory.path + "'\n";
        script += "ln -s /dev/null answer.txt\n";  // a long run that fills no disk
        script += std::string("LONGDIV_DISPLAY=none '" LONGDIV_BINARY "' ") + (quiet ? "-q " : "") +
                  "1 97 1E12 < /dev/null\n";
        script += "echo \"status $?\"\n";
        script += "exec sleep 600\n";
        writeFile(run.directory.file("run.sh"), script);
        run.startPane("bash '" + run.directory.file("run.sh") + "'", 120);
        ASSERT_TRUE(run.waitUntil([](const std::string& text) {
            return text.find(" of 1,000,000,000,000 digits") != std::string::npos;
        }));
        run.keys({"C-c"});
        ASSERT_TRUE(run.waitUntil(
            [](const std::string& text) { return text.find("status 130") != std::string::npos; }));
        const std::string shown = run.plain();
        const size_t at = shown.find("longdiv: stopped at ");
        if (quiet) {
            EXPECT_EQ(at, std::string::npos) << shown;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << shown;
        const std::string line = shown.substr(at, shown.find('\n', at) - at);
        const size_t end = line.find(" decimal places of 1 / 97; answer.txt holds them");
        ASSERT_NE(end, std::string::npos) << line;
        std::string count = line.substr(20, end - 20);
        count.erase(std::remove(count.begin(), count.end(), ','), count.end());
        const long long places = std::atoll(count.c_str());
        EXPECT_GT(places, 251) << line;
        EXPECT_EQ((places - 251) % 250, 0) << line;  // whole lines
    }
}

// The closing line's time is the digits' own: the time the run waited for a key at the full
// page is left out.
TEST_F(TerminalDisplayTest, ClosingLineTimeLeavesOutTheKeyWaits) {
    TerminalRun run;
    std::string script = "cd '" + run.directory.path + "'\n";
    script += "LONGDIV_DISPLAY=none '" LONGDIV_BINARY "' 1 97 130000\n";
    script += "echo \"status $?\"\n";
    script += "exec sleep 600\n";
    writeFile(run.directory.file("run.sh"), script);
    run.startPane("bash '" + run.directory.file("run.sh") + "'", 120);
    ASSERT_TRUE(run.waitUntil([](const std::string& text) {
        return text.find("page 1 is full") != std::string::npos;
    }));
    // The wait whose time must not count: longer than the whole run's digits take.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    run.keys({"Enter"});
    ASSERT_TRUE(run.waitUntil([](const std::string& text) {
        return text.find("to finish") != std::string::npos;
    }));
    run.keys({"Enter"});
    ASSERT_TRUE(run.waitUntil(
        [](const std::string& text) { return text.find("status 0") != std::string::npos; }));
    const std::string shown = run.plain();
    const std::string start = "longdiv: 130,000 decimal places of 1 / 97 in answer.txt (";
    const size_t at = shown.find(start);
    ASSERT_NE(at, std::string::npos) << shown;
    const double seconds = std::atof(shown.c_str() + at + start.size());
    EXPECT_LT(seconds, 1.0) << shown;
}

// A terminal paused by Ctrl-S takes nothing, and the end of a run does not wait on it: with the
// progress line of a run without display on the paused terminal, SIGTERM ends the run at once
// with 143 (where its last write to standard error used to wait for Ctrl-Q). The limit stands
// for "at once" against "never", with room for a loaded machine and the sanitizers.
TEST_F(TerminalDisplayTest, PausedTerminalDoesNotHoldTheEnd) {
    TerminalRun run;
    std::string script = "cd '" + run.directory.path + "'\n";
    script += "ln -s /dev/null answer.txt\n";
    script += "LONGDIV_DISPLAY=none '" LONGDIV_BINARY "' 1 7 1E12 </dev/null &\n";
    script += "echo $! > longdiv.pid\n";
    script += "wait $!; echo $? > status.new; mv status.new status\n";
    script += "exec sleep 600\n";
    writeFile(run.directory.file("run.sh"), script);
    run.startPane("bash '" + run.directory.file("run.sh") + "'");
    ASSERT_TRUE(run.waitUntil([](const std::string& text) {
        return rowText(text, 0).find("digits") != std::string::npos;
    }));
    run.keys({"C-s"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // progress meets the pause
    kill(std::atoi(readFile(run.directory.file("longdiv.pid")).c_str()), SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    while (!fileExists(run.directory.file("status")) &&
           std::chrono::steady_clock::now() - signalled < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    run.keys({"C-q"});
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(run.exitStatus(), 143);
}

}  // namespace
