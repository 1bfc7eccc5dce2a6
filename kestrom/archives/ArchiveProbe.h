#pragma once
// The file work of the archive probe and the extraction: the work folder, the cut copy of an
// archive, finding the image and reading the disc header at its start.
#include <QString>

#include <functional>
#include <optional>

namespace kestrom {

// How much of an archive the probe copies: enough for the headers and the first disc header.
inline constexpr qint64 kProbeCopyBytes = 500001;

// Makes a fresh work folder "WUI-XXXXXX" under parent for this user alone (mode 0700) and
// returns it with a trailing "/". A fixed name in a shared folder could be taken, planted or
// redirected by others, and two runs at once would share it. Empty text when none can be made.
QString makeWorkFolder(const QString& parent);

// Removes the work folder with everything in it (links are removed, never followed).
void removeWorkFolder(const QString& folder);

// Writes the first kProbeCopyBytes of the archive to target, zero bytes filling up a shorter
// archive, so that the copy always has that length. False when it cannot be read or written.
bool writeProbeCopy(const QString& archive, const QString& target);

// The name (without folder) of the first file in folder whose name ends in ".iso" (any case),
// in the order the system lists them; empty text when there is none.
QString firstIsoIn(const QString& folder);

struct DiscHeaderText {
    QString id;     // the six bytes at 0
    QString title;  // from 0x20 up to the first zero byte, at most 36 characters
};

// The ID and title at the start of an image file, each byte one Windows-1252 character;
// nullopt when the file cannot be opened. waitForR is asked up to seven times while the first
// byte is not "R" (the image may still be growing) and waits between the reads.
std::optional<DiscHeaderText> readDiscHeaderText(const QString& path, const std::function<void()>& wait);

} // namespace kestrom
