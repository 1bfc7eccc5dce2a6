#pragma once

namespace kestrom::titlestexts {

// The titles subsystem's own user-visible texts (English), beyond the message table.
inline constexpr const char* kFetchEntry = "Download Titles.txt from GameTDB";
inline constexpr const char* kLanguageMenu = "GameTDB Language";
inline constexpr const char* kFetching = "Downloading ";
inline constexpr const char* kFetchFailed = "The titles could not be downloaded:";
inline constexpr const char* kWriteFailed = "The file could not be written:";

} // namespace kestrom::titlestexts
