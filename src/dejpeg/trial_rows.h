// The trials of one offset row: for a vertical offset dy and every
// horizontal offset dx of the step, the canvas (the window of the padded
// working copy from pixel (4 - dx, 4 - dy) on) is coded and decoded, and the
// decoded window (where the image was placed) is added into the sums.
//
// In:  the planes of the call (sums, padded working copy, batch plane), the
//      compressed-data buffer, the settings and dy.
// Out: every trial of the row added into the sums. A trial whose cycle fails
//      adds the canvas as the cycle left it: the rows decoded before the
//      failure, and the placed image (the working copy) after them.
//
// JPEG: the row's trials run side by side. Their streams lie one after
// another in the compressed-data buffer; a stream that does not fit behind
// the others is coded again at the buffer's start once they are done, so
// that each still has the whole capacity, as alone. Their decoders advance
// one batch of rows at a time, each into its own rows of the batch plane,
// and every batch is added while those rows of the sums are in cache.
// JPEG 2000: the trials run one after another, their decoded rows added as
// the cycle hands them over.
#pragma once

#include "dejpeg/shifted_average.h"

void runJpegTrialRow(AveragingPlanes& p, const StreamBuffer& stream, const TrialSettings& s, int dy);
void runJp2TrialRow(AveragingPlanes& p, const TrialSettings& s, int dy);
