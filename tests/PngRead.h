// Reads a PNG picture back as 8-bit RGB, for tests that look at saved screens.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testrun {

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
    uint32_t at(unsigned x, unsigned y) const {
        const uint8_t* p = &rgb[(y * width + x) * 3];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

inline bool readPicture(const std::string& path, Picture* picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture->width = image.width;
    picture->height = image.height;
    picture->rgb.assign(PNG_IMAGE_SIZE(image), 0);
    bool ok = png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace testrun
