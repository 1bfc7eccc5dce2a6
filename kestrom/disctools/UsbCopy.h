#pragma once
#include "kestrom/drives/DriveGame.h"

#include <QString>
#include <vector>

namespace kestrom {

// Name of the temporary compressed image a game passes through between two drives.
inline constexpr const char* kUsbCopyImageName = "DVD-Image.ciso";
// Name of the temporary image a DVD is read into before it is added.
inline constexpr const char* kDvdImageName = "DVD-Image.iso";
// Bytes the temporary folder needs free for a DVD image (a full single-layer disc).
inline constexpr double kDvdImageBytes = 4699979776.0;

// The largest size in GB among the games of the selected rows (row r shows games[r + 1]): each
// SizeText without its last character ("G"), read as a decimal number; 0 when none is selected.
double largestSelectedSize(const DriveGameList& games, const std::vector<bool>& selectedRows);

} // namespace kestrom
