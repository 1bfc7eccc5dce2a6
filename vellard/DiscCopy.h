#pragma once
#include "vellard/Vellard.h"

#include <cstddef>
#include <string>

namespace vellard {

// Bytes read from the disc at once; the buffer is page-aligned for unbuffered reads.
inline constexpr std::size_t kChunkBytes = 1048576;
// Reads of one chunk after a medium error, in a row, before the copy gives up.
inline constexpr int kMediumRetries = 10;

// Copies the device (opened unbuffered) into the image file, resuming from the image's length,
// and reports through the callback variable. The image is never deleted: after a failure it
// keeps every chunk written, so a later call continues from there.
void copyDisc(VellardCallbackVariable* callback, const std::string& devicePath,
              const std::string& imagePath);

} // namespace vellard
