// WriteLimit: the fastest a run can write answer.txt, one line per write or in large writes of
// whole lines, the bars the whole-run benchmark holds the program to.
//
// Usage: longdiv_write_limit [--write-bytes N] LINES [FILE]
// Creates FILE (default write-limit.txt), writes LINES digit lines of 504 bytes (" d" pairs in
// quotes with CR LF, as the program writes them) with one write() each, or with --write-bytes
// as many whole lines as fit in N bytes a write (the lines made in the buffer, as a run makes
// them), closes the file and prints the seconds from the open to the end of the close.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    long writeBytes = 0;
    if (argc > 2 && std::strcmp(argv[1], "--write-bytes") == 0) {
        writeBytes = std::atol(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--write-bytes N] LINES [FILE]\n", argv[0]);
        return 2;
    }
    const long lines = std::atol(argv[1]);
    const char* name = argc > 2 ? argv[2] : "write-limit.txt";
    char line[504];
    line[0] = '"';
    for (int i = 0; i < 250; ++i) {
        line[1 + 2 * i] = ' ';
        line[2 + 2 * i] = static_cast<char>('0' + (i * 7 + 1) % 10);
    }
    std::memcpy(line + 501, "\"\r\n", 3);
    auto start = std::chrono::steady_clock::now();
    int handle = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle < 0) {
        std::perror(name);
        return 1;
    }
    const long perWrite = std::max(1L, writeBytes / static_cast<long>(sizeof line));
    std::vector<char> buffer(writeBytes > 0 ? static_cast<size_t>(perWrite) * sizeof line : 0);
    for (long i = 0; i < lines;) {
        const char* bytes = line;
        size_t count = sizeof line;
        long taken = 1;
        if (!buffer.empty()) {
            taken = std::min(perWrite, lines - i);
            for (long k = 0; k < taken; ++k)
                std::memcpy(buffer.data() + k * sizeof line, line, sizeof line);
            bytes = buffer.data();
            count = static_cast<size_t>(taken) * sizeof line;
        }
        if (write(handle, bytes, count) != static_cast<ssize_t>(count)) {
            std::perror(name);
            return 1;
        }
        i += taken;
    }
    if (close(handle) != 0) {
        std::perror(name);
        return 1;
    }
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", seconds.count());
    return 0;
}
