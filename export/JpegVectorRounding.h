#pragma once

// Only in builds whose libjpeg-turbo has no x86 vector code (WebAssembly): see the source.

#ifdef __cplusplus
extern "C" {
#endif

struct jpeg_compress_struct;

// Call after jpeg_start_compress with the floating-point DCT.
void TarvomiRoundJpegAsVectorCode(struct jpeg_compress_struct* cinfo);

#ifdef __cplusplus
}
#endif
