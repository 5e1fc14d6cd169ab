// PngWriter: the surface as a picture file.
//
// A 640 x 480 PNG with 4-bit palette indices and the 16-colour VGA palette, pixel for pixel
// the surface. The bytes depend only on the pixels (no time or text chunks, fixed compression
// settings), so two pictures of the same screen compare equal byte for byte.
#pragma once

// Writes the surface to path, replacing any file there. Returns false on failure with errno
// saying why; a failed write leaves no partial file. It never raises a run-time error.
bool writeSurfacePng(const char* path);
