#pragma once
// English texts of the drive safety checks that the message table does not have.
namespace kestrom::drivetexts {

// %1: the drive letter.
inline constexpr const char* kDriveChanged =
    "Drive %1: now names another device than the one listed; nothing was written. Pick the drive again.";

// The Format question for a drive that is not an empty WBFS drive.
inline constexpr const char* kFormatHolds = "This drive is not an empty WBFS drive. Everything on it will be lost:";
inline constexpr const char* kSize = "Size: %1 GiB (%2 bytes)";
inline constexpr const char* kPartitionTable = "Partition table: %1, %2 partition(s)";
inline constexpr const char* kFileSystem = "File system: %1";
inline constexpr const char* kFileSystemLabelled = "File system: %1, label \"%2\"";
inline constexpr const char* kWbfsWithGames = "WBFS with games on it";
inline constexpr const char* kNothingKnown = "No partition table or file system that Kestrom knows of";
inline constexpr const char* kUnreadable = "What it holds could not be read";

} // namespace kestrom::drivetexts
