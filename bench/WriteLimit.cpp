// WriteLimit: the fastest a run can write answer.txt one line per write, the bar the whole-run
// benchmark holds the program to.
//
// Usage: longdiv_write_limit LINES [FILE]
// Creates FILE (default write-limit.txt), writes LINES digit lines of 504 bytes (" d" pairs in
// quotes with CR LF, as the program writes them) with one write() each, closes the file and
// prints the seconds from the open to the end of the close.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LINES [FILE]\n", argv[0]);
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
    for (long i = 0; i < lines; ++i) {
        if (write(handle, line, sizeof line) != static_cast<ssize_t>(sizeof line)) {
            std::perror(name);
            return 1;
        }
    }
    if (close(handle) != 0) {
        std::perror(name);
        return 1;
    }
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", seconds.count());
    return 0;
}
