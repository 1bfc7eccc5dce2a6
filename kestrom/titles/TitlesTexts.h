#pragma once

namespace kestrom::titlestexts {

// Message numbers of the titles subsystem's own texts.
inline constexpr int kFetchEntry = 148;    // the menu entry, also the title of its failure box
inline constexpr int kFetchFailed = 149;
inline constexpr int kLanguageMenu = 151;
inline constexpr int kFetching = 152;      // followed by the address
inline constexpr int kWriteFailed = 153;

} // namespace kestrom::titlestexts
