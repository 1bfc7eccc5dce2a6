#pragma once
// Message numbers of the drive safety checks' texts.
namespace kestrom::drivetexts {

// %1: the drive letter.
inline constexpr int kDriveChanged = 124;

// The Format question for a drive that is not an empty WBFS drive.
inline constexpr int kFormatHolds = 126;
inline constexpr int kSize = 127;                // %1 GiB, %2 bytes
inline constexpr int kPartitionTable = 128;      // %1 its type, %2 the partitions
inline constexpr int kFileSystem = 130;          // %1 its type
inline constexpr int kFileSystemLabelled = 131;  // %1 its type, %2 its label
inline constexpr int kWbfsWithGames = 132;
inline constexpr int kNothingKnown = 134;
inline constexpr int kUnreadable = 135;

} // namespace kestrom::drivetexts
