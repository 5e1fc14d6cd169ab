// WaitPictures: the pictures directory, its numbers and the picture files.
#include "platform/displays/WaitPictures.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/HostSignals.h"
#include "platform/runtime/RunSettings.h"
#include "platform/runtime/StandardError.h"
#ifdef LONGDIV_HAVE_PNG
#include "platform/displays/PngWriter.h"
#endif

namespace {

// Where LONGDIV_PICTURES stands: made (if missing) and its numbers read at the first picture.
enum class PicturesDirectory { unprepared, ready, failed };

struct WaitPicturesState {
    PicturesDirectory pictures = PicturesDirectory::unprepared;
    unsigned pictureNumber = 0;  // the last picture saved, counted over the whole run
};
WaitPicturesState saved;

// Makes the directory and any missing parents (as mkdir -p); false with errno on failure.
bool makeDirectories(const char* directory) {
    char path[4096];
    int length = std::snprintf(path, sizeof path, "%s", directory);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (char* at = path + 1;; ++at) {
        if (*at != '/' && *at != '\0') continue;
        char kept = *at;
        *at = '\0';
        struct stat info;
        if (mkdir(path, 0777) != 0 && errno != EEXIST) return false;
        if (stat(path, &info) != 0) return false;
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        *at = kept;
        if (kept == '\0') return true;
    }
}

// The highest NNNN of the screen-NNNN.png files in the directory, 0 when there is none (or
// when an interrupt ends the listing of a huge directory).
unsigned highestPictureNumber(const char* directory) {
    unsigned highest = 0;
    DIR* listing = opendir(directory);
    if (listing == nullptr) return 0;
    while (const dirent* entry = readdir(listing)) {
        if (interruptSignal != 0) break;
        unsigned number = 0;
        int used = 0;
        if (std::sscanf(entry->d_name, "screen-%9u.png%n", &number, &used) == 1 &&
            entry->d_name[used] == '\0' && number > highest)
            highest = number;
    }
    closedir(listing);
    return highest;
}

// Says on standard error why the pictures cannot be saved, once: no picture is tried after
// that, and the run goes on without them, its status unchanged.
[[gnu::format(printf, 1, 2)]] void givePicturesUp(const char* format, ...) {
    char why[4096 + 256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(why, sizeof why, format, arguments);
    va_end(arguments);
    // The directory's name is the user's: its control bytes are shown quoted.
    char shown[4 * sizeof why];
    quoteControls(why, shown, sizeof shown);
    sayOnStandardError("longdiv: %s\n", shown);
    saved.pictures = PicturesDirectory::failed;
}

// The directory --pictures or LONGDIV_PICTURES names, or null.
const char* picturesDirectory() {
    return runSettings.picturesDirectory;
}

}  // namespace

bool picturesWanted() {
    return picturesDirectory() != nullptr;
}

void saveWaitPicture() {
#ifndef LONGDIV_HAVE_PNG
    return;  // no picture files in the page's build: the page saves its canvas itself
#endif
    const char* directory = picturesDirectory();
    if (directory == nullptr) return;
    if (saved.pictures == PicturesDirectory::failed) return;
    if (saved.pictures == PicturesDirectory::unprepared) {
        if (!makeDirectories(directory)) {
            givePicturesUp("cannot make the pictures directory %s: %s", directory,
                           std::strerror(errno));
            return;
        }
        saved.pictureNumber = highestPictureNumber(directory);
        saved.pictures = PicturesDirectory::ready;
    }
    // PATH_MAX, 4096 with its NUL: the longest name the host takes.
    char path[4096];
    for (;;) {
        const unsigned number = ++saved.pictureNumber;
        const int length =
            std::snprintf(path, sizeof path, "%s/screen-%04u.png", directory, number);
        // A name cut to the room would be another name (the directory itself, which exists).
        if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
            givePicturesUp(
                "cannot save the picture screen-%04u.png in %s: the name is longer "
                "than the %zu bytes a path may have",
                number, directory, sizeof path - 1);
            return;
        }
        struct stat taken;
        if (stat(path, &taken) != 0) break;  // free; else made meanwhile by another run
        if (interruptSignal != 0) return;    // the key wait that follows ends the run
    }
#ifdef LONGDIV_HAVE_PNG
    if (!writeSurfacePng(path))
        givePicturesUp("cannot save the picture %s: %s", path, std::strerror(errno));
#endif
}
