#ifndef TARVOMI_EXPORT_JPEGCOMPRESS_H
#define TARVOMI_EXPORT_JPEGCOMPRESS_H

/* Compresses a 24-bit RGB picture into a JPEG file image in memory with libjpeg. Kept in C:
 * libjpeg reports errors by longjmp, which must not cross C++ frames with destructors. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The compressed file: `data` from malloc (free it), `size` bytes used of `capacity`. */
struct TarvomiJpegBuffer {
  unsigned char* data;
  size_t size;
  size_t capacity;
};

/* `rgb` holds `height` rows of `width` pixels, three bytes each (red, green, blue), top row
 * first. On success returns 1 with the file in *out. On failure returns 0 with *out empty and
 * released, and the library's message in `error` (at most errorSize bytes, terminated). */
int TarvomiCompressJpeg(const unsigned char* rgb, int width, int height, int quality,
                        struct TarvomiJpegBuffer* out, char* error, unsigned long errorSize);

#ifdef __cplusplus
}
#endif

#endif
