// PngWriter: libpng with a silent error handler, fixed filter and compression settings.
#include "platform/displays/PngWriter.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/pc/Surface.h"

namespace {

// libpng reports through longjmp; the errno of the failed write (or EIO when libpng itself
// found the fault) is kept for the caller.
struct WriteContext {
    std::jmp_buf escape;
    int savedErrno;
};

[[noreturn]] void onPngError(png_structp png, png_const_charp) {
    auto* context = static_cast<WriteContext*>(png_get_error_ptr(png));
    context->savedErrno = errno != 0 ? errno : EIO;
    std::longjmp(context->escape, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Two pixels to a byte, the left one in the high nibble; each pixel by its low four bits, so
// that a byte that is no colour cannot spill into its neighbour.
void packRow(int row, png_byte* packed) {
    for (int column = 0; column < surfaceWidth; column += 2)
        packed[column / 2] = static_cast<png_byte>((surfacePixels[row][column] & 15) << 4 |
                                                   (surfacePixels[row][column + 1] & 15));
}

// Everything that touches libpng, apart from locals that must survive its longjmp.
bool encode(FILE* file, WriteContext* context) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, context, onPngError, onPngWarning);
    if (png == nullptr) {
        context->savedErrno = ENOMEM;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        context->savedErrno = ENOMEM;
        return false;
    }
    if (setjmp(context->escape) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, surfaceWidth, surfaceHeight, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = {vgaPalette[i][0], vgaPalette[i][1], vgaPalette[i][2]};
    png_set_PLTE(png, info, palette, 16);
    // Palette pictures compress best unfiltered; fixing every setting keeps the bytes stable.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_byte packed[surfaceWidth / 2];
    for (int row = 0; row < surfaceHeight; ++row) {
        packRow(row, packed);
        png_write_row(png, packed);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writeSurfacePng(const char* path) {
    // Written beside the target and renamed over it: a failure leaves no broken picture, and
    // never removes anything but the file made here.
    char partPath[4096];
    int length =
        std::snprintf(partPath, sizeof partPath, "%s.%ld.part", path, static_cast<long>(getpid()));
    if (length < 0 || static_cast<size_t>(length) >= sizeof partPath) {
        errno = ENAMETOOLONG;
        return false;
    }
    int descriptor = open(partPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        int error = errno;
        close(descriptor);
        unlink(partPath);
        errno = error;
        return false;
    }
    WriteContext context{};
    errno = 0;
    bool written = encode(file, &context);
    if (std::fclose(file) != 0 && written) {
        written = false;
        context.savedErrno = errno;
    }
    if (written && std::rename(partPath, path) != 0) {
        written = false;
        context.savedErrno = errno;
    }
    if (!written) {
        unlink(partPath);
        errno = context.savedErrno;
    }
    return written;
}
