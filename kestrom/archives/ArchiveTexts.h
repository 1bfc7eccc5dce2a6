#pragma once
// Message numbers of the archive support's own texts.

namespace kestrom::archive_texts {

// The title and the text of the note that no password store runs.
inline constexpr int kStoreUnavailableTitle = 146;
inline constexpr int kStoreUnavailable = 147;

} // namespace kestrom::archive_texts
