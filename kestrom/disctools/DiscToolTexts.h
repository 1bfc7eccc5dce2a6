#pragma once

namespace kestrom {

// The disc tools' own texts that the message table does not have (English).
inline constexpr const char* kTextDiscReaderMissing = "The disc reader cannot be loaded: ";
inline constexpr const char* kTextDiscReaderNoExport = "has no function Vellard";
inline constexpr const char* kTextCopyFailed = "Copy failed: ";
inline constexpr const char* kTextNoOpticalDrive = "No CD/DVD drive found";
inline constexpr const char* kTextBurnerNotStarted = "The burning program could not be started: ";
inline constexpr const char* kTextBurningPrograms = "Burning programs";
inline constexpr const char* kTextAllPrograms = "Programms";

} // namespace kestrom
