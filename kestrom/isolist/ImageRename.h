#pragma once
#include "kestrom/isolist/IsoItem.h"
#include <QString>
#include <vector>

namespace kestrom {

// The extension a rename keeps: the last four characters of path when they are ".iso" or
// ".rar" (without regard to case), else the last five; in the path's own letter case.
QString keptExtension(const QString& path);

// New file names for the two rename commands; empty text when the item cannot be renamed:
// no ID yet (or an ID that is no file name), an empty name, or a volume of a multi-volume
// archive (renaming one volume alone would separate it from the others).
QString nameById(const IsoItem& item);
QString nameByScreenName(const IsoItem& item);

// Renames from to to without ever replacing an existing file: false when to exists or the
// rename fails, and from is then left as it was.
bool renameNoReplace(const QString& from, const QString& to);

enum class RenameTarget { Id, ScreenName };

// Renames the files of the given items (numbers into items, in row order) within their own
// folders and updates Path and ListName (the new name cut to 25 characters). A file that
// cannot be renamed is left unchanged and the next one follows. Returns the number renamed.
int renameIsoFiles(IsoItemList& items, const std::vector<int>& itemNumbers, RenameTarget target);

} // namespace kestrom
