/*
 * Runs libjpeg over an RGB picture and collects the file in a growing malloc buffer. The
 * destination callbacks keep that buffer in the caller's TarvomiJpegBuffer: it is allocated at the
 * start, doubled whenever it is full, and measured at the end. A library error, or a failed
 * allocation in a callback, goes through ExitWithError back to the setjmp in TarvomiCompressJpeg,
 * which fetches the message and releases the memory.
 */
#include "export/JpegCompress.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jerror.h>
#include <jpeglib.h>

#if TARVOMI_JPEG_VECTOR_ROUNDING
#include "export/JpegVectorRounding.h"
#endif

/* The library's error manager, extended by the place to jump back to. */
struct ErrorManager {
  /* Must stay the first member: the library holds a pointer to base, and ExitWithError casts it
     back to the whole struct. MemoryDestination relies on the same layout. */
  struct jpeg_error_mgr base;
  jmp_buf escape;
};

/* A destination that grows a buffer owned by the caller's TarvomiJpegBuffer, so that the
 * buffer can be released after an error whatever the library did with it. */
struct MemoryDestination {
  struct jpeg_destination_mgr base;
  struct TarvomiJpegBuffer* out;
};

static void ExitWithError(j_common_ptr cinfo) {
  struct ErrorManager* manager = (struct ErrorManager*)cinfo->err;
  /* The library requires error_exit not to return, so the code after an ERREXIT1 is not reached. */
  longjmp(manager->escape, 1);
}

static void IgnoreMessage(j_common_ptr cinfo) {
  (void)cinfo;
}

static void StartDestination(j_compress_ptr cinfo) {
  struct MemoryDestination* destination = (struct MemoryDestination*)cinfo->dest;
  struct TarvomiJpegBuffer* out = destination->out;
  out->capacity = 64 * 1024;
  out->data = (unsigned char*)malloc(out->capacity);
  if (out->data == NULL) {
    out->capacity = 0;
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  }
  destination->base.next_output_byte = out->data;
  destination->base.free_in_buffer = out->capacity;
}

static boolean GrowDestination(j_compress_ptr cinfo) {
  struct MemoryDestination* destination = (struct MemoryDestination*)cinfo->dest;
  struct TarvomiJpegBuffer* out = destination->out;
  /* The library calls this when the buffer is full, so the whole capacity counts as used: 65536
     bytes become 131072, and writing resumes at offset 65536. */
  const size_t used = out->capacity;
  unsigned char* grown = (unsigned char*)realloc(out->data, used * 2);
  /* out->data still holds the old block here, and the error path frees it; assigning realloc's
     result to it directly would lose that block. */
  if (grown == NULL) {
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  }
  out->data = grown;
  out->capacity = used * 2;
  destination->base.next_output_byte = grown + used;
  destination->base.free_in_buffer = out->capacity - used;
  return TRUE;
}

static void FinishDestination(j_compress_ptr cinfo) {
  struct MemoryDestination* destination = (struct MemoryDestination*)cinfo->dest;
  destination->out->size = destination->out->capacity - destination->base.free_in_buffer;
}

int TarvomiCompressJpeg(const unsigned char* rgb, int width, int height, int quality,
                        struct TarvomiJpegBuffer* out, char* error, unsigned long errorSize) {
  struct jpeg_compress_struct cinfo;
  struct ErrorManager manager;
  struct MemoryDestination destination;
  int row;

  /* Only the caller's *out is read after an error: locals changed between setjmp and
   * longjmp are indeterminate after the jump. */
  out->data = NULL;
  out->size = 0;
  out->capacity = 0;
  memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = ExitWithError;
  manager.base.output_message = IgnoreMessage;
  if (setjmp(manager.escape) != 0) {
    if (error != NULL && errorSize > 0) {
      char message[JMSG_LENGTH_MAX];
      (*cinfo.err->format_message)((j_common_ptr)&cinfo, message);
      snprintf(error, errorSize, "%s", message);
    }
    jpeg_destroy_compress(&cinfo);
    free(out->data);
    out->data = NULL;
    out->size = 0;
    out->capacity = 0;
    return 0;
  }
  jpeg_create_compress(&cinfo);
  destination.base.init_destination = StartDestination;
  destination.base.empty_output_buffer = GrowDestination;
  destination.base.term_destination = FinishDestination;
  destination.out = out;
  cinfo.dest = &destination.base;

  cinfo.image_width = (JDIMENSION)width;
  cinfo.image_height = (JDIMENSION)height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  /* Needs in_color_space to be set already, and would overwrite the quality and DCT choices if it
     came after them. */
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_FLOAT;
  jpeg_start_compress(&cinfo, TRUE);
#if TARVOMI_JPEG_VECTOR_ROUNDING
  /* cinfo->fdct is set up by jpeg_start_compress, so the replacement has to come after that call
     and before the first row. */
  TarvomiRoundJpegAsVectorCode(&cinfo);
#endif
  for (row = 0; row < height; ++row) {
    JSAMPROW rows[1];
    rows[0] = (JSAMPROW)(rgb + (size_t)row * (size_t)width * 3);
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return 1;
}
