#include "export/JpegVectorRounding.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>

#define JPEG_INTERNALS
#include <jpeglib.h>
#include <jdct.h>

// The floating-point forward DCT of the library built with its x86 vector code, for a build
// without it (WebAssembly): the same samples, the library's own DCT, and the quantization as the
// vector code does it (the product with the divisor rounded to the nearest integer, halves to
// even, and saturated to 16 bits) where the library's C code adds 16384.5 and truncates. The
// JPEG files then come out byte for byte as on a desktop.

// The divisors of a quantization table, as the library's start of pass makes them.
static void MakeDivisors(const JQUANT_TBL* table, float divisors[DCTSIZE2]) {
  static const double kScale[DCTSIZE] = {1.0,         1.387039845, 1.306562965, 1.175875602,
                                         1.0,         0.785694958, 0.541196100, 0.275899379};
  int i = 0;
  for (int row = 0; row < DCTSIZE; ++row) {
    for (int column = 0; column < DCTSIZE; ++column, ++i) {
      divisors[i] = (float)(1.0 / ((double)table->quantval[i] * kScale[row] * kScale[column] * 8.0));
    }
  }
}

static void ForwardDct(j_compress_ptr cinfo, jpeg_component_info* component,
                       JSAMPARRAY sampleData, JBLOCKROW coefficientBlocks, JDIMENSION startRow,
                       JDIMENSION startColumn, JDIMENSION blockCount) {
  float divisors[DCTSIZE2];
  MakeDivisors(cinfo->quant_tbl_ptrs[component->quant_tbl_no], divisors);
  sampleData += startRow;
  for (JDIMENSION block = 0; block < blockCount; ++block, startColumn += DCTSIZE) {
    float workspace[DCTSIZE2];
    for (int row = 0; row < DCTSIZE; ++row) {
      const JSAMPLE* samples = sampleData[row] + startColumn;
      for (int column = 0; column < DCTSIZE; ++column) {
        workspace[row * DCTSIZE + column] = (float)(samples[column] - CENTERJSAMPLE);
      }
    }
    jpeg_fdct_float(workspace);
    for (int i = 0; i < DCTSIZE2; ++i) {
      const float value = nearbyintf(workspace[i] * divisors[i]);
      coefficientBlocks[block][i] =
          (JCOEF)(value > 32767.0f ? 32767 : value < -32768.0f ? -32768 : (int)value);
    }
  }
}

void TarvomiRoundJpegAsVectorCode(struct jpeg_compress_struct* cinfo) {
  cinfo->fdct->forward_DCT = ForwardDct;
}
