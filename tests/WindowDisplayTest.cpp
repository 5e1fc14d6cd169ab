// The window display in real windows: longdiv under Xvfb, typed at with xdotool. The window's
// pixels are compared with the picture the program saves for the same wait, the editing keys
// and keys typed ahead are read as typed, every end of a run closes the window as it should,
// and real key presses become the pairs of a US PC keyboard. With
// LONGDIV_TEST_SCREENSHOTS=DIR the screenshots are kept in DIR for a look.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/PngRead.h"
#include "tests/RunProgram.h"

#ifdef LONGDIV_HAVE_WINDOW
#include "platform/displays/Display.h"
#include "platform/runtime/RunSettings.h"
#endif

namespace {

using testrun::fileExists;
using testrun::fileLines;
using testrun::readFile;
using testrun::TempDirectory;
using testrun::waitForChild;

using Clock = std::chrono::steady_clock;

// A display name that no X server serves.
std::string unservedDisplay() {
    int unused = 200 + static_cast<int>(getpid() % 400);
    while (fileExists("/tmp/.X11-unix/X" + std::to_string(unused)) ||
           fileExists("/tmp/.X" + std::to_string(unused) + "-lock"))
        ++unused;
    return ":" + std::to_string(unused);
}

// The display libraries keep memory to the end of the process on purpose; the program's own
// leaks are looked for in the runs without a window.
const char* const noLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// Starts longdiv in the directory with this environment, standard input and output on
// /dev/null (or on the named terminal, then its controlling one), standard error into the
// directory's .stderr.
pid_t startLongdiv(const TempDirectory& directory, std::vector<std::string> env,
                   const std::string& terminal = "", const std::string& program = LONGDIV_BINARY,
                   std::vector<std::string> prefix = {}) {
    testrun::Spawn spawn;
    spawn.command = std::move(prefix);
    spawn.command.push_back(program);
    spawn.environment = std::move(env);
    spawn.directory = directory.path;
    spawn.errors = directory.file(".stderr");
    spawn.terminal = terminal;
    return testrun::spawnProcess(spawn);
}

#ifdef LONGDIV_HAVE_WINDOW

bool installed(const char* program) {
    for (const char* directory : {"/usr/bin/", "/bin/"}) {
        if (access((std::string(directory) + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// What the window tests need beyond the build; empty when everything is there.
std::string missingTools() {
    std::string missing;
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
        if (!installed(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
    return missing;
}

#define REQUIRE_X_TOOLS()                                                                \
    do {                                                                                 \
        std::string missing = missingTools();                                            \
        if (!missing.empty())                                                            \
            GTEST_SKIP() << "the window was not tested: " << missing                     \
                         << " not installed (apt-get install xvfb xdotool imagemagick)"; \
    } while (false)

// Runs a tool against the X server, collecting its standard output; the status, or -1 when it
// did not end within the time.
int runTool(const std::vector<std::string>& command, const std::string& display,
            std::string* output = nullptr, double seconds = 10) {
    testrun::Spawn spawn;
    spawn.command = command;
    spawn.environment = {"PATH=/usr/bin:/bin", "DISPLAY=" + display};
    return testrun::runCommand(spawn, seconds, output);
}

// An Xvfb of the test's own, on a display number it picks itself, stopped by the destructor.
struct XServer {
    pid_t pid = -1;
    std::string display;

    bool start() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return false;
        // The write end of the pipe is inherited: Xvfb writes its display number into it.
        testrun::Spawn spawn;
        spawn.command = {"/usr/bin/Xvfb", "-displayfd", std::to_string(pipeEnds[1]),
                         "-screen",       "0",          "1280x1024x24",
                         "-nolisten",     "tcp"};
        spawn.environment = {"PATH=/usr/bin:/bin"};
        pid = testrun::spawnProcess(spawn);
        close(pipeEnds[1]);
        std::string number;
        pollfd wait = {pipeEnds[0], POLLIN, 0};
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline && poll(&wait, 1, 100) >= 0) {
            char byte;
            if ((wait.revents & (POLLIN | POLLHUP)) == 0) continue;
            if (read(pipeEnds[0], &byte, 1) != 1 || byte == '\n') break;
            number += byte;
        }
        close(pipeEnds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        return true;
    }

    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        if (waitForChild(pid, 5) < 0) waitForChild(pid, 0);
        pid = -1;
    }

    ~XServer() { stop(); }
};

// longdiv in a window on the test's X server, in a directory of its own.
struct WindowRun {
    pid_t pid = -1;
    TempDirectory directory;
    std::string windowId;
    std::string program = LONGDIV_BINARY;
    std::vector<std::string> prefix;  // a command to start the program under

    std::string pictures() const { return directory.file("pictures"); }
    std::string picture(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "/screen-%04d.png", number);
        return pictures() + name;
    }

    void start(const XServer& server, const std::vector<std::string>& extraEnvironment = {}) {
        mkdir(pictures().c_str(), 0777);
        std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                        "TZ=UTC",
                                        "DISPLAY=" + server.display,
                                        "LONGDIV_DISPLAY=window",
                                        "LONGDIV_PICTURES=" + pictures(),
                                        noLeakCheck};
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        pid = startLongdiv(directory, env, "", program, prefix);
    }

    // Finds the window and gives it the keyboard.
    // Tried again for a while: a search or a focus made while the window is still being mapped
    // can fail at once (seen with the tests run many at a time under the sanitizers).
    bool findWindow(const XServer& server) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::string found;
            if (runTool({"xdotool", "search", "--sync", "--name", "^longdiv$"}, server.display,
                        &found, 20) == 0) {
                windowId = found.substr(0, found.find('\n'));
                if (runTool({"xdotool", "windowfocus", "--sync", windowId}, server.display) == 0)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    int wait(double seconds = 20) {
        int status = waitForChild(pid, seconds);
        pid = -1;
        return status;
    }

    std::string standardError() const { return readFile(directory.file(".stderr")); }
    std::string results() const { return readFile(directory.file("answer.txt")); }

    ~WindowRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitForChild(pid, 5);
        }
    }
};

void pressKeys(const XServer& server, const std::vector<std::string>& keys) {
    std::vector<std::string> command = {"xdotool", "key", "--delay", "30"};
    command.insert(command.end(), keys.begin(), keys.end());
    ASSERT_EQ(runTool(command, server.display), 0);
}

// Waits until the program has saved the picture (complete, as a PNG reads back).
bool waitForPicture(const std::string& path, testrun::Picture* picture, double seconds = 20) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (fileExists(path) && testrun::readPicture(path, picture)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void keepScreenshot(const std::string& path, const std::string& name) {
    const char* keep = std::getenv("LONGDIV_TEST_SCREENSHOTS");
    if (keep == nullptr || *keep == '\0') return;
    std::string command = "cp '" + path + "' '" + keep + "/" + name + ".png'";
    int ignored = std::system(command.c_str());
    (void)ignored;
}

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

Geometry windowGeometry(const XServer& server, const std::string& windowId) {
    std::string text;
    runTool({"xdotool", "getwindowgeometry", "--shell", windowId}, server.display, &text);
    Geometry geometry;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string name = line.substr(0, equals);
        int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X") geometry.x = value;
        if (name == "Y") geometry.y = value;
        if (name == "WIDTH") geometry.width = value;
        if (name == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

// The screen as the user sees it, and the window's part of it compared with the saved picture
// scaled by `scale`: an empty text when every pixel is the same. The window is drawn by a
// thread of its own, so a few looks are allowed for the frame to arrive.
std::string compareWindow(const XServer& server, const WindowRun& run,
                          const testrun::Picture& saved, int scale, const std::string& name) {
    Geometry at = windowGeometry(server, run.windowId);
    if (at.width != 640 * scale || at.height != 480 * scale)
        return "the window is " + std::to_string(at.width) + " x " + std::to_string(at.height) +
               ", not 640 x 480 scaled by " + std::to_string(scale);
    std::string shotPath = run.directory.file(name + ".png");
    std::string difference;
    for (int look = 0; look < 20; ++look) {
        if (look > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        testrun::Picture shot;
        if (runTool({"import", "-window", "root", "png:" + shotPath}, server.display) != 0 ||
            !testrun::readPicture(shotPath, &shot)) {
            difference = "no screenshot could be taken";
            continue;
        }
        keepScreenshot(shotPath, name);
        if (static_cast<int>(shot.width) < at.x + at.width ||
            static_cast<int>(shot.height) < at.y + at.height || at.x < 0 || at.y < 0)
            return "the window is not on the screen";
        unsigned wrong = 0;
        std::string first;
        for (int y = 0; y < at.height; ++y) {
            for (int x = 0; x < at.width; ++x) {
                uint32_t want =
                    saved.at(static_cast<unsigned>(x / scale), static_cast<unsigned>(y / scale));
                uint32_t got =
                    shot.at(static_cast<unsigned>(at.x + x), static_cast<unsigned>(at.y + y));
                if (want == got) continue;
                if (wrong++ == 0) {
                    char text[120];
                    std::snprintf(text, sizeof text, "window pixel (%d, %d) is %06X, not %06X", x,
                                  y, got, want);
                    first = text;
                }
            }
        }
        if (wrong == 0) return "";
        difference = std::to_string(wrong) + " pixels differ; " + first;
    }
    return difference;
}

// The X client message that asks a window to close, as Xlib lays it out on x86-64 Linux (its
// header is not included: its names clash with the program's).
struct ClientMessage {
    int type;  // 33, ClientMessage
    unsigned long serial;
    int sendEvent;
    void* display;
    unsigned long window;
    unsigned long messageType;
    int format;
    long data[5];
};
union XEventRecord {
    ClientMessage client;
    long pad[24];  // every X event record has this size
};

// Asks the window to close, as a window manager does for its close button: the
// WM_DELETE_WINDOW message. Xlib is reached through its library, as the tests do not link it.
bool closeWindowAsTheUserDoes(const XServer& server, const std::string& windowId) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW);
    if (xlib == nullptr) return false;
    auto openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto internAtom =
        reinterpret_cast<unsigned long (*)(void*, const char*, int)>(dlsym(xlib, "XInternAtom"));
    auto sendEvent = reinterpret_cast<int (*)(void*, unsigned long, int, long, XEventRecord*)>(
        dlsym(xlib, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XFlush"));
    auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XCloseDisplay"));
    bool sent = false;
    if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
        if (void* connection = openDisplay(server.display.c_str())) {
            XEventRecord event = {};
            event.client.type = 33;
            event.client.window = std::strtoul(windowId.c_str(), nullptr, 10);
            event.client.messageType = internAtom(connection, "WM_PROTOCOLS", 0);
            event.client.format = 32;
            event.client.data[0] = static_cast<long>(internAtom(connection, "WM_DELETE_WINDOW", 0));
            event.client.data[1] = 0;  // CurrentTime
            sent = sendEvent(connection, event.client.window, 0, 0, &event) != 0;
            flush(connection);
            closeDisplay(connection);
        }
    }
    dlclose(xlib);
    return sent;
}

std::string windowName(const XServer& server, const std::string& windowId) {
    std::string name;
    runTool({"xdotool", "getwindowname", windowId}, server.display, &name);
    return name.substr(0, name.find('\n'));
}

// Waits until the window's title is the text (the window's thread sets it a moment later).
bool waitForTitle(const XServer& server, const std::string& windowId, const std::string& title,
                  double seconds = 10) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::string name;
    while (Clock::now() < deadline) {
        name = windowName(server, windowId);
        if (name == title) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the window's title is \"" << name << "\", not \"" << title << "\"";
    return false;
}

// What a windowed run waits for stands in the window's title, outside the picture: the notice
// wait, and the final wait with the full path of answer.txt (a run started from the desktop has
// nowhere else to say it). A scale too large for the screen (3 for 1280 x 1024) is said and the
// largest that fits is taken.
TEST(WindowDisplayTest, TitleSaysWhatItWaitsFor) {
    REQUIRE_X_TOOLS();
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    WindowRun run;
    run.start(server, {"LONGDIV_SCALE=3"});
    ASSERT_TRUE(run.findWindow(server)) << run.standardError();
    EXPECT_EQ(windowName(server, run.windowId), "longdiv");
    Geometry at = windowGeometry(server, run.windowId);
    EXPECT_EQ(at.width, 1280);
    EXPECT_EQ(at.height, 960);

    pressKeys(server, {"minus", "2", "2", "Return", "7", "Return", "5", "Return"});
    testrun::Picture picture;
    ASSERT_TRUE(waitForPicture(run.picture(1), &picture)) << run.standardError();
    EXPECT_TRUE(waitForTitle(server, run.windowId, "longdiv - press a key to go on"));
    pressKeys(server, {"space"});
    ASSERT_TRUE(waitForPicture(run.picture(2), &picture)) << run.standardError();
    const std::string results = std::filesystem::canonical(run.directory.path) / "answer.txt";
    EXPECT_TRUE(waitForTitle(server, run.windowId,
                             "longdiv - press a key to finish; the digits are in " + results));
    pressKeys(server, {"Return"});
    ASSERT_EQ(run.wait(), 0) << run.standardError();
    EXPECT_EQ(run.standardError(),
              "longdiv: LONGDIV_SCALE=3 would make a window of 1920 x 1440, larger than the "
              "screen; the window takes scale 2, the largest that fits\n");
}

// LONGDIV_WAIT=none (as --no-wait): 1 / 97 to 130,000 places fills the first page and ends on
// the second; both waits show their screen, save its picture and go on by themselves. The file
// is the same as with the waits.
TEST(WindowDisplayTest, NoWaitEndsByItselfWithEveryPictureSaved) {
    REQUIRE_X_TOOLS();
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    WindowRun run;
    run.start(server, {"LONGDIV_WAIT=none"});
    ASSERT_TRUE(run.findWindow(server)) << run.standardError();
    pressKeys(server, {"1", "Return", "9", "7", "Return", "1", "3", "0", "0", "0", "0", "Return"});
    ASSERT_EQ(run.wait(60), 0) << run.standardError();
    testrun::Picture page, last;
    ASSERT_TRUE(waitForPicture(run.picture(1), &page, 1));
    ASSERT_TRUE(waitForPicture(run.picture(2), &last, 1));
    EXPECT_FALSE(fileExists(run.picture(3)));
    EXPECT_NE(page.rgb, last.rgb);  // a full page, then the few rows of the second
    std::vector<std::string> lines = fileLines(run.results());
    ASSERT_EQ(lines.size(), 6u + 520u + 1u);  // 130,000 digits: 251, then 518 x 250, then 249
    EXPECT_EQ(lines[1], "\" 130000 decimal places.\"");
    EXPECT_EQ(run.standardError(), "");
}

// The run of the issue: 22, Enter, 7, Enter, 5, Enter typed into the window; at the final wait
// the window shows the saved picture, scaled by 2 (the largest whole factor that fits 1280 x
// 1024); a key ends the run.
TEST(WindowDisplayTest, ShowsTheSavedPictureScaled) {
    REQUIRE_X_TOOLS();
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    WindowRun run;
    run.start(server);
    ASSERT_TRUE(run.findWindow(server)) << run.standardError();
    EXPECT_EQ(windowName(server, run.windowId), "longdiv");

    ASSERT_EQ(runTool({"xdotool", "type", "--delay", "30", "22"}, server.display), 0);
    pressKeys(server, {"Return", "7", "Return", "5"});
    // The prompts, the echo and the block cursor, for a look (no picture is saved while typing,
    // so the screenshot is taken after a moment for the window to draw them).
    if (std::getenv("LONGDIV_TEST_SCREENSHOTS") != nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string typing = run.directory.file("typing.png");
        runTool({"import", "-window", "root", "png:" + typing}, server.display);
        keepScreenshot(typing, "window-typing");
    }
    pressKeys(server, {"Return"});

    testrun::Picture finalWait;
    ASSERT_TRUE(waitForPicture(run.picture(1), &finalWait)) << run.standardError();
    EXPECT_EQ(compareWindow(server, run, finalWait, 2, "window-final-wait"), "");

    pressKeys(server, {"Return"});
    ASSERT_EQ(run.wait(), 0) << run.standardError();
    EXPECT_EQ(run.standardError(), "");
    EXPECT_FALSE(fileExists(run.picture(2)));
    std::vector<std::string> lines = fileLines(run.results());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "\" 5 decimal places.\"");
    EXPECT_EQ(lines[3], "\" 22 / 7 =\"");
    EXPECT_EQ(lines[5], "3");
    EXPECT_EQ(lines[6], "\" 1 4 2 8 5\"");
    EXPECT_EQ(lines[7].rfind("\"Time Finished: ", 0), 0u) << lines[7];
}

// Backspace, Esc and the Left arrow edit the line; keys typed in one burst, before the program
// reads them, are read in order. A negative dividend brings the message wait, whose text the
// window shows as saved (here unscaled, LONGDIV_SCALE=1), then the final wait.
TEST(WindowDisplayTest, EditingKeysTypedAhead) {
    REQUIRE_X_TOOLS();
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    WindowRun run;
    run.start(server, {"LONGDIV_SCALE=1"});
    ASSERT_TRUE(run.findWindow(server)) << run.standardError();

    // -19, Esc, -22: Esc empties the line. 79, Backspace: 7. Left on the empty line does
    // nothing; 58, Left: 5.
    ASSERT_EQ(runTool({"xdotool",   "key",    "--delay", "2", "minus",  "1",    "9",
                       "Escape",    "minus",  "2",       "2", "Return", "7",    "9",
                       "BackSpace", "Return", "Left",    "5", "8",      "Left", "Return"},
                      server.display),
              0);
    testrun::Picture message;
    ASSERT_TRUE(waitForPicture(run.picture(1), &message)) << run.standardError();
    EXPECT_EQ(compareWindow(server, run, message, 1, "window-message-wait"), "");

    pressKeys(server, {"space"});
    testrun::Picture finalWait;
    ASSERT_TRUE(waitForPicture(run.picture(2), &finalWait)) << run.standardError();
    EXPECT_EQ(compareWindow(server, run, finalWait, 1, "window-final-wait-unscaled"), "");

    pressKeys(server, {"Return"});
    ASSERT_EQ(run.wait(), 0) << run.standardError();
    std::vector<std::string> lines = fileLines(run.results());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "\" 5 decimal places.\"");
    EXPECT_EQ(lines[3], "\" 22 / 7 =\"");
    EXPECT_EQ(lines[6], "\" 1 4 2 8 5\"");
}

// The ways a windowed run is cut short from outside it.
enum class Cut { key, windowClosed, windowDestroyed, terminated, serverGone };

// Cuts the run short as the case says.
void cutShort(Cut cut, XServer& server, const WindowRun& run, const char* key) {
    switch (cut) {
        case Cut::key:
            pressKeys(server, {key});
            break;
        case Cut::windowClosed:  // as a window manager does for its close button
            ASSERT_TRUE(closeWindowAsTheUserDoes(server, run.windowId));
            break;
        case Cut::windowDestroyed:  // by another program, with no word to the window first
            ASSERT_EQ(runTool({"xdotool", "windowclose", run.windowId}, server.display), 0);
            break;
        case Cut::terminated:
            kill(run.pid, SIGTERM);
            break;
        case Cut::serverGone:
            server.stop();
            break;
    }
}

// The file of a run cut short: the header of 1 / 7 and whole digit lines only, at least
// `digitLines` of them.
void expectWholeLinesOf1By7(const std::string& results, size_t digitLines) {
    std::vector<std::string> lines = fileLines(results);
    ASSERT_GE(lines.size(), 6u + digitLines);
    EXPECT_EQ(lines[3], "\" 1 / 7 =\"");
    EXPECT_EQ(lines[6].size(), 504u);
    for (size_t i = 7; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].size(), 502u) << i;
    EXPECT_EQ(results.substr(results.size() - 2), "\r\n");
}

const char* const windowDestroyedWords = "longdiv: the window was closed by another program\n";
const char* const serverLostWords = "longdiv: the connection to the display server was lost\n";

// Every way a windowed run can be cut short at a wait ends it as an interrupt, the window
// closed and every line written (the title says what the wait is for): the first page of 1 / 7
// to a billion places is full, so the file holds the header and 499 digit lines. A window
// that another program destroys, or a server that goes, is a lost window: 129 and its words.
TEST(WindowDisplayTest, EndsOfARunCutShort) {
    REQUIRE_X_TOOLS();
    struct Case {
        const char* name;
        Cut cut;
        int exitStatus;
        const char* report;
        const char* key;  // typed into the window, or nullptr
    } cases[] = {
        {"the window closed", Cut::windowClosed, 130, "", nullptr},
        {"Ctrl-C", Cut::key, 130, "", "ctrl+c"},
        {"Ctrl-Break", Cut::key, 130, "", "ctrl+Pause"},
        {"SIGTERM", Cut::terminated, 143, "", nullptr},
        {"the window destroyed", Cut::windowDestroyed, 129, windowDestroyedWords, nullptr},
        {"the X server gone", Cut::serverGone, 129, serverLostWords, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server;
        ASSERT_TRUE(server.start()) << "Xvfb did not start";
        WindowRun run;
        run.start(server);
        ASSERT_TRUE(run.findWindow(server)) << run.standardError();
        pressKeys(server, {"1", "Return", "7", "Return", "1", "e", "9", "Return"});
        testrun::Picture pageWait;
        ASSERT_TRUE(waitForPicture(run.picture(1), &pageWait)) << run.standardError();
        EXPECT_TRUE(waitForTitle(server, run.windowId, "longdiv - page 1 is full: press a key"));
        cutShort(c.cut, server, run, c.key);
        EXPECT_EQ(run.wait(), c.exitStatus);
        EXPECT_EQ(run.standardError(), c.report);
        std::vector<std::string> lines = fileLines(run.results());
        EXPECT_EQ(lines.size(), 505u);
        expectWholeLinesOf1By7(run.results(), 499);
    }
}

// The window destroyed by another program, or the server gone, while the digits run (the waits
// going on by themselves, page after page): the same end, never an abort.
TEST(WindowDisplayTest, WindowLostWhileTheDigitsRun) {
    REQUIRE_X_TOOLS();
    const struct {
        const char* name;
        Cut cut;
        const char* report;
    } cases[] = {
        {"the window destroyed", Cut::windowDestroyed, windowDestroyedWords},
        {"the X server gone", Cut::serverGone, serverLostWords},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server;
        ASSERT_TRUE(server.start()) << "Xvfb did not start";
        WindowRun run;
        run.start(server, {"LONGDIV_WAIT=none"});
        ASSERT_TRUE(run.findWindow(server)) << run.standardError();
        pressKeys(server, {"1", "Return", "7", "Return", "1", "e", "1", "2", "Return"});
        testrun::Picture page;
        ASSERT_TRUE(waitForPicture(run.picture(2), &page)) << run.standardError();
        cutShort(c.cut, server, run, nullptr);
        EXPECT_EQ(run.wait(), 129);
        EXPECT_EQ(run.standardError(), c.report);
        expectWholeLinesOf1By7(run.results(), 2 * 500);
    }
}

// A run-time error in a windowed run: the report and its words alone go to standard error
// (nothing of the window's closing), and the status is the error's.
TEST(WindowDisplayTest, ErrorReportAfterTheWindow) {
    REQUIRE_X_TOOLS();
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    WindowRun run;
    run.start(server);
    ASSERT_TRUE(run.findWindow(server)) << run.standardError();
    pressKeys(server, {"1", "E", "4", "0", "0", "Return"});
    EXPECT_EQ(run.wait(), 6);
    EXPECT_EQ(run.standardError().rfind("Error 6 at pgm-ctr: 3\nlongdiv: overflow", 0), 0u)
        << run.standardError();
}

struct KeyCase {
    const char* keys;  // as xdotool names them
    std::vector<KeyPress> pairs;
};

// Real key presses on the window, in a child process of the test (the display libraries keep
// memory to the end of the process, which the leak check would count): the pairs the window
// turns them into, written to `out` as bytes.
void collectKeyPairs(const std::string& display, const std::vector<std::string>& keys,
                     size_t expected, int out) {
    setenv("DISPLAY", display.c_str(), 1);  // for SDL's own connection
    unsetenv("WAYLAND_DISPLAY");
    runSettings.x11Display = display.c_str();
    runSettings.waylandDisplay = nullptr;
    runSettings.displayName = "window";
    selectDisplay();
    const Display& windowDisplay = currentDisplay();
    if (!windowDisplay.open()) _exit(3);
    std::string found;
    if (runTool({"xdotool", "search", "--sync", "--name", "^longdiv$"}, display, &found, 20) != 0)
        _exit(4);
    std::string windowId = found.substr(0, found.find('\n'));
    if (runTool({"xdotool", "windowfocus", "--sync", windowId}, display) != 0) _exit(5);
    std::vector<std::string> command = {"xdotool", "key", "--delay", "20"};
    command.insert(command.end(), keys.begin(), keys.end());
    if (runTool(command, display) != 0) _exit(6);
    std::vector<uint8_t> bytes;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // Waits a little past the last expected key, so that a key too many is seen as well.
    auto settled = Clock::time_point::max();
    while (Clock::now() < deadline && Clock::now() < settled) {
        KeyPress key;
        if (windowDisplay.takeKey(&key)) {
            bytes.push_back(key.character);
            bytes.push_back(key.scanCode);
            if (bytes.size() / 2 == expected)
                settled = Clock::now() + std::chrono::milliseconds(300);
            continue;
        }
        windowDisplay.awaitKey();
    }
    windowDisplay.close();
    if (write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(7);
    _exit(0);
}

// The pairs of a US PC keyboard: printable characters with their scan codes (Shift as the
// layout gives it), Enter, Backspace, Esc, Tab, Ctrl+letter, the extended keys as character 0,
// none for F11 and F12, each exactly once.
TEST(WindowDisplayTest, KeyPairsOfAUsKeyboard) {
    REQUIRE_X_TOOLS();
    const KeyCase cases[] = {
        {"Return", {{13, 0x1C}}},
        {"KP_Enter", {{13, 0x1C}}},
        {"BackSpace", {{8, 0x0E}}},
        {"Escape", {{27, 0x01}}},
        {"Tab", {{9, 0x0F}}},
        {"shift+Tab", {{0, 0x0F}}},
        {"ctrl+a", {{1, 0x1E}}},
        {"ctrl+z", {{26, 0x2C}}},
        {"ctrl+Return", {{10, 0x1C}}},
        {"a", {{'a', 0x1E}}},
        {"shift+a", {{'A', 0x1E}}},
        {"1", {{'1', 0x02}}},
        {"shift+1", {{'!', 0x02}}},
        {"period", {{'.', 0x34}}},
        {"minus", {{'-', 0x0C}}},
        {"space", {{' ', 0x39}}},
        {"F1", {{0, 0x3B}}},
        {"F10", {{0, 0x44}}},
        {"F11", {}},
        {"F12", {}},
        {"shift+F1", {{0, 0x54}}},
        {"ctrl+F2", {{0, 0x5F}}},
        {"alt+F3", {{0, 0x6A}}},
        {"Home", {{0, 0x47}}},
        {"Up", {{0, 0x48}}},
        {"Prior", {{0, 0x49}}},
        {"Left", {{0, 0x4B}}},
        {"Right", {{0, 0x4D}}},
        {"End", {{0, 0x4F}}},
        {"Down", {{0, 0x50}}},
        {"Next", {{0, 0x51}}},
        {"Insert", {{0, 0x52}}},
        {"Delete", {{0, 0x53}}},
        {"ctrl+Left", {{0, 0x73}}},
        {"z", {{'z', 0x2C}}},
    };
    std::vector<std::string> keys;
    std::vector<KeyPress> expected;
    for (const KeyCase& c : cases) {
        keys.push_back(c.keys);
        expected.insert(expected.end(), c.pairs.begin(), c.pairs.end());
    }
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        collectKeyPairs(server.display, keys, expected.size(), pipeEnds[1]);
    }
    close(pipeEnds[1]);
    int status = waitForChild(child, 60);
    std::vector<uint8_t> bytes(1024);
    ssize_t got = read(pipeEnds[0], bytes.data(), bytes.size());
    close(pipeEnds[0]);
    ASSERT_EQ(status, 0) << "the window could not be opened or typed at (step " << status << ")";
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    std::vector<std::string> gotText, wantText;
    auto text = [](KeyPress key) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%u/%02Xh", unsigned{key.character},
                      unsigned{key.scanCode});
        return std::string(buffer);
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        gotText.push_back(text({bytes[i], bytes[i + 1]}));
    for (KeyPress key : expected)
        wantText.push_back(text(key));
    EXPECT_EQ(gotText, wantText);
}

// A pseudo-terminal for standard input and output, as a user's terminal; what the program
// writes to it is read away so that it never blocks.
struct Terminal {
    int master = -1;
    std::string slave;

    bool open() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        slave = ptsname(master);
        return true;
    }
    void drain() {
        char bytes[4096];
        pollfd wait = {master, POLLIN, 0};
        while (poll(&wait, 1, 0) > 0 && (wait.revents & POLLIN) != 0 &&
               read(master, bytes, sizeof bytes) > 0) {
        }
    }
    // Waits for the program, reading what it writes meanwhile.
    int waitFor(pid_t child, double seconds) {
        if (child <= 0) return -1;  // not started: no wait for or kill of "any" (-1)
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (Clock::now() < deadline) {
            drain();
            pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(child, SIGKILL);
        waitForChild(child, 5);
        return -1;
    }
    ~Terminal() {
        if (master >= 0) close(master);
    }
};

// Nothing asked, keys from a terminal: the window when an X server answers; when DISPLAY names
// none, the next display of the order (here no display at all, as the terminal is a dumb one),
// and the run goes on from the terminal's keys.
TEST(WindowDisplayTest, ChosenWhenAServerAnswers) {
    REQUIRE_X_TOOLS();
    for (bool serverAnswers : {true, false}) {
        SCOPED_TRACE(serverAnswers ? "an X server answers" : "no X server");
        XServer server;
        if (serverAnswers) {
            ASSERT_TRUE(server.start()) << "Xvfb did not start";
        }
        Terminal terminal;
        ASSERT_TRUE(terminal.open());
        TempDirectory directory;
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb", noLeakCheck};
        // Without a server, DISPLAY still names one: SDL then answers on a driver that shows
        // nothing, which must not count.
        env.push_back("DISPLAY=" + (serverAnswers ? server.display : unservedDisplay()));
        pid_t child = startLongdiv(directory, env, terminal.slave);
        if (serverAnswers) {
            WindowRun typist;  // only its window finding and key typing are used
            ASSERT_TRUE(typist.findWindow(server)) << readFile(directory.file(".stderr"));
            pressKeys(server, {"2", "2", "Return", "7", "Return", "5", "Return", "Return"});
        } else {
            const char keys[] = "22\n7\n5\n\n";
            ASSERT_EQ(write(terminal.master, keys, sizeof keys - 1),
                      static_cast<ssize_t>(sizeof keys - 1));
        }
        EXPECT_EQ(terminal.waitFor(child, 20), 0) << readFile(directory.file(".stderr"));
        std::vector<std::string> lines = fileLines(readFile(directory.file("answer.txt")));
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[3], "\" 22 / 7 =\"");
    }
}

// --digits as bc is used, on a desktop: with an X server answering and a terminal on standard
// input (where a run without it opens the window and waits for a key), it prints the number and
// does nothing else: no window, no key wait, no answer.txt, nothing on standard error.
TEST(WindowDisplayTest, DigitsAloneOpenNoDisplayAndWaitForNothing) {
    REQUIRE_X_TOOLS();
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    Terminal terminal;
    ASSERT_TRUE(terminal.open());
    TempDirectory directory;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=xterm",
                                    "DISPLAY=" + server.display, noLeakCheck};
    pid_t child = startLongdiv(directory, env, terminal.slave, LONGDIV_BINARY,
                               {"/bin/sh", "-c", "exec \"$0\" \"$@\" --digits 22 7 30 > digits.txt"});
    EXPECT_EQ(terminal.waitFor(child, 20), 0) << readFile(directory.file(".stderr"));
    EXPECT_EQ(readFile(directory.file("digits.txt")), "3.142857142857142857142857142857\n");
    EXPECT_FALSE(fileExists(directory.file("answer.txt")));
    EXPECT_EQ(readFile(directory.file(".stderr")), "");
}

// An installed program finds its window module where the install put it, relative to itself;
// a copy with no module file anywhere near opens its window from the module it carries.
// Starts the run in a window, types 22 / 7 to 5 places and the final key: the window opens, the
// run ends with 0 and says nothing, and answer.txt holds its 8 lines.
void expectWindowRunsTwentyTwoOverSeven(XServer& server, WindowRun& run) {
    run.start(server);
    ASSERT_TRUE(run.findWindow(server)) << run.standardError();
    pressKeys(server, {"2", "2", "Return", "7", "Return", "5", "Return"});
    testrun::Picture finalWait;
    ASSERT_TRUE(waitForPicture(run.picture(1), &finalWait)) << run.standardError();
    pressKeys(server, {"Return"});
    ASSERT_EQ(run.wait(), 0) << run.standardError();
    EXPECT_EQ(run.standardError(), "");
    EXPECT_EQ(fileLines(run.results()).size(), 8u);
}

TEST(WindowDisplayTest, InstalledProgramFindsItsWindow) {
    REQUIRE_X_TOOLS();
    TempDirectory prefix;
    ASSERT_TRUE(testrun::installBuild(prefix.path));
    std::string copyDirectory = prefix.file("elsewhere/deeper");
    std::filesystem::create_directories(copyDirectory);
    std::filesystem::copy_file(prefix.file("bin/longdiv"), copyDirectory + "/longdiv");
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    for (const std::string& program : {prefix.file("bin/longdiv"), copyDirectory + "/longdiv"}) {
        SCOPED_TRACE(program);
        WindowRun run;
        run.program = program;
        expectWindowRunsTwentyTwoOverSeven(server, run);
    }
}

// The installed desktop entry's command, as a desktop starts it: the program found on PATH, no
// LONGDIV_DISPLAY, standard input on /dev/null, the home directory as the current one. It opens
// the window, and at the final wait the title names the full path of answer.txt, which is
// where the title says.
TEST(WindowDisplayTest, DesktopEntryOpensTheWindowAndNamesTheFile) {
    REQUIRE_X_TOOLS();
    TempDirectory prefix;
    ASSERT_TRUE(testrun::installBuild(prefix.path));
    const std::string entry = readFile(prefix.file("share/applications/longdiv.desktop"));
    const size_t execAt = entry.find("\nExec=");
    ASSERT_NE(execAt, std::string::npos) << entry;
    const std::string exec = entry.substr(execAt + 6, entry.find('\n', execAt + 6) - execAt - 6);
    std::vector<std::string> command;
    for (size_t at = 0; at < exec.size();) {
        size_t end = exec.find(' ', at);
        if (end == std::string::npos) end = exec.size();
        if (end > at) command.push_back(exec.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_FALSE(command.empty()) << exec;
    ASSERT_EQ(command[0], "longdiv") << exec;  // the package's program itself, nothing around it
    command[0] = prefix.file("bin/longdiv");
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    TempDirectory home;
    testrun::Spawn spawn;
    spawn.command = command;
    spawn.environment = {"PATH=" + prefix.file("bin") + ":/usr/bin:/bin", "HOME=" + home.path,
                         "DISPLAY=" + server.display, noLeakCheck};
    spawn.directory = home.path;
    spawn.errors = home.file(".stderr");
    WindowRun run;
    run.pid = testrun::spawnProcess(spawn);
    ASSERT_TRUE(run.findWindow(server)) << readFile(home.file(".stderr"));
    pressKeys(server, {"2", "2", "Return", "7", "Return", "5", "Return"});
    const std::string results = std::filesystem::canonical(home.path) / "answer.txt";
    EXPECT_TRUE(waitForTitle(server, run.windowId,
                             "longdiv - press a key to finish; the digits are in " + results));
    pressKeys(server, {"Return"});
    ASSERT_EQ(run.wait(), 0) << readFile(home.file(".stderr"));
    EXPECT_EQ(fileLines(readFile(results)).size(), 8u);
}

// A copy of the program with a broken module file in the prefix the build was configured with
// (an older install's, or any file left there) opens its window from the module it carries:
// only the places beside the program and its own install tree are looked in. The file is put
// there in a mount namespace of the run's own (an overlay on the nearest folder that exists),
// so that nothing outside the test sees it.
TEST(WindowDisplayTest, CopyIgnoresAModuleInTheConfiguredPrefix) {
    REQUIRE_X_TOOLS();
    if (geteuid() != 0 || !installed("unshare"))
        GTEST_SKIP() << "needs root and unshare (util-linux) to put a file in "
                     << LONGDIV_CONFIGURED_PREFIX << " for this run only";
    std::filesystem::path below = LONGDIV_CONFIGURED_PREFIX "/lib/longdiv/window", existing = below;
    while (!std::filesystem::is_directory(existing))
        existing = existing.parent_path();
    const std::string inside = std::filesystem::relative(below, existing).string();
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    WindowRun run;
    const std::string copy = run.directory.file("longdiv"), layers = run.directory.file("layers");
    std::filesystem::copy_file(LONGDIV_BINARY, copy);
    std::filesystem::create_directories(layers);
    run.program = copy;
    run.prefix = {"unshare",
                  "--mount",
                  "--propagation",
                  "private",
                  "/bin/sh",
                  "-c",
                  "set -e; mount -t tmpfs tmpfs \"$1\"; mkdir -p \"$1/upper/$3\" \"$1/work\"; "
                  "printf 'not a module\\n' >\"$1/upper/$3/longdiv-window.so\"; "
                  "mount -t overlay overlay -o \"lowerdir=$2,upperdir=$1/upper,workdir=$1/work\" "
                  "\"$2\"; shift 3; exec \"$@\"",
                  "sh",
                  layers,
                  existing.string(),
                  inside};
    expectWindowRunsTwentyTwoOverSeven(server, run);
}

#endif  // LONGDIV_HAVE_WINDOW

// A window that was asked for and cannot be had: the mode switch fails with error 5, and a
// line says why before the report. No X server is needed for any of these.
TEST(WindowDisplayTest, NoWindowToOpen) {
    std::string nobody = "DISPLAY=" + unservedDisplay();
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        const char* why;
    } cases[] = {
#ifdef LONGDIV_HAVE_WINDOW
        {"no display server named", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"no server at DISPLAY", {nobody}, "no display server answers at DISPLAY=:"},
        {"SDL told to show nothing", {nobody, "SDL_VIDEODRIVER=offscreen"}, "\"offscreen\""},
#else
        {"the window not built", {nobody}, "the window display is not built"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory directory;
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "LONGDIV_DISPLAY=window",
                                        noLeakCheck};
        env.insert(env.end(), c.environment.begin(), c.environment.end());
        EXPECT_EQ(waitForChild(startLongdiv(directory, env), 20), 5);
        std::string report = readFile(directory.file(".stderr"));
        EXPECT_NE(report.find(c.why), std::string::npos) << report;
        EXPECT_EQ(report.rfind("longdiv: ", 0), 0u) << report;
        size_t why = report.find('\n');
#ifdef LONGDIV_HAVE_WINDOW
        const std::string words = "the window display cannot show the picture";
#else
        const std::string words = "the display asked for cannot show the picture";
#endif
        EXPECT_EQ(report.substr(why + 1), "Error 5 at pgm-ctr: 1\nlongdiv: " + words + "\n")
            << report;
        EXPECT_FALSE(fileExists(directory.file("answer.txt")));
    }
}

}  // namespace
