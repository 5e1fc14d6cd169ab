// tools/check-layers on small trees of its own: a clean one passes, and an upward include or a
// loop fails with the include named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/RunProgram.h"

namespace {

using testrun::TempDirectory;

// One small source tree and what the tool must make of it; the test builds the tree, runs the tool
// on it and compares exit status and output.
struct TreeCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path in the tree, its text
    int status;
    // Each is looked for with its newline, so text after it on the line fails the case; order and
    // extra lines are not checked.
    std::vector<std::string> said;  // lines the tool must print
};

// In the loop case no file includes itself in a circle: io/B.h includes nothing, and the loop
// closes only because io/B.h and io/B.cpp count as one service. io/C.cpp includes into the loop
// without being part of it, so the count stays 2.
const TreeCase cases[] = {
    {"downward",
     {{"platform/pc/Low.h", "#pragma once\n"},
      {"platform/pc/Low.cpp", "#include \"platform/pc/Low.h\"\n#include <cstdio>\n"},
      {"io/High.cpp", "#include \"platform/pc/Low.h\"\n"}},
     0,
     {"layers: 11 folders, 2 services, every include downward, no loop"}},
    {"upward",
     {{"platform/pc/Low.cpp", "#include \"platform/pc/Low.h\"\n  #  include \"io/High.h\"\n"},
      {"platform/pc/Low.h", "#pragma once\n"},
      {"io/High.h", "#pragma once\n"}},
     1,
     {"upward include: platform/pc/Low.cpp includes io/High.h (io is above platform/pc)"}},
    {"loop",
     {{"io/A.h", "#pragma once\n#include \"io/B.h\"\n"},
      {"io/B.h", "#pragma once\n"},
      {"io/B.cpp", "#include \"io/B.h\"\n#include \"io/A.h\"\n"},
      {"io/C.cpp", "#include \"io/A.h\"\n"}},
     1,
     {"include loop of 2 services: io/A, io/B", "  io/A.h includes io/B.h",
      "  io/B.cpp includes io/A.h"}},
    {"unlisted folder",
     {{"platform/Loose.h", "#pragma once\n"}, {"io/sub/Deep.cpp", "#include <cstdio>\n"}},
     1,
     {"folder not a layer: io/sub holds sources but is not in LAYERS",
      "folder not a layer: platform holds sources but is not in LAYERS"}},
};

TEST(CheckLayersTest, FailsOnAnUpwardIncludeOrALoopAndNamesIt) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory tree;
        for (const auto& [path, text] : c.files) {
            // Makes each parent folder from the top down, as mkdir creates one level at a time:
            // io/sub/Deep.cpp gives io, then io/sub. The result is ignored because a folder shared
            // with an earlier file already exists.
            for (size_t slash = path.find('/'); slash != std::string::npos;
                 slash = path.find('/', slash + 1))
                mkdir(tree.file(path.substr(0, slash)).c_str(), 0777);
            testrun::writeFile(tree.file(path), text);
        }
        testrun::Spawn spawn;
        spawn.command = {"python3", LONGDIV_SOURCE_DIR "/tools/check-layers", tree.path};
        spawn.environment = {"PATH=/usr/bin:/bin"};
        std::string output;
        // A wrong status ends the whole test, leaving later cases unrun, while a missing line
        // below lets the rest go on.
        ASSERT_EQ(testrun::runCommand(spawn, 30, &output), c.status) << output;
        for (const std::string& line : c.said)
            EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\nin:\n" << output;
    }
}

}  // namespace
