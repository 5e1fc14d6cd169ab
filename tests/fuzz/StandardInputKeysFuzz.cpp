// The keys of standard input (the display without a picture) on any bytes, through a pipe as
// a program's input: every byte is taken, none is read twice, and an "x" put after the bytes
// comes out as the last key, whatever sequence, line end or lone ESC came before it (the ESC
// wait is spent where the bytes end in one). The pipe stays open, so the input never ends.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/displays/NoneDisplay.h"
#include "platform/pc/PcKeyboard.h"

namespace {

int pipeInput() {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) < 0) std::abort();
    close(ends[0]);
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    return ends[1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int input = pipeInput();
    if (size > 60000) return 0;  // the pipe holds the whole input, so that writing never waits
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back('x');
    if (write(input, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    KeyPress key{}, last{};
    size_t keys = 0;
    while (noneDisplay.takeKey(&key)) {
        last = key;
        if (++keys > bytes.size()) std::abort();  // a key with no byte of its own
    }
    if (keys == 0 || last.character != 'x') std::abort();
    return 0;
}
