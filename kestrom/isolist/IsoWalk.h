#pragma once
#include <QString>
#include <QStringList>

namespace kestrom {

// True for a file name that enters the collection: it contains ".part01" or ".part1.", or no
// ".part" at all (case-sensitive), so of a multi-volume archive only its first volume counts.
bool acceptsVolumeName(const QString& fileName);

// Appends to found the full paths (folder + name) of the regular files in folder whose names
// match pattern (a wildcard such as "*.iso", matched without regard to case) and pass
// acceptsVolumeName, in name order. With includeSubfolders, each subfolder is then walked in
// name order, depth first, so a folder's own files come before its subfolders'. folder ends
// with "/". Unreadable folders are skipped; a folder reached twice (through a link) is walked
// once only.
void walkFolder(const QString& folder, const QString& pattern, QStringList& found,
                bool includeSubfolders);

// The files of a full scan in collection order: every ".iso" of the tree, then every ".ciso",
// then, when archives are enabled, every ".rar".
QStringList findImageFiles(const QString& isoDir, bool includeSubfolders, bool includeArchives);

} // namespace kestrom
