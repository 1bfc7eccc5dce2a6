/*
 * Renames image files on disk after their game id or title and keeps the item list in step.
 * renameIsoFiles gets a name from nameById or nameByScreenName, where an empty string means there
 * is no usable name and the item is skipped. The file stays in its folder, and renameNoReplace
 * refuses a target that exists. An item's fields change only after its file was renamed, so a
 * failure leaves the item as it was.
 */
#include "kestrom/isolist/ImageRename.h"

#include "common/TextOperations.h"

#include "kestrom/isolist/IllegalChar.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kestrom {
namespace {

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The volumes of a set such as "Game.part1.rar" find each other by name, so renaming one alone
// would break the set.
bool isMultiVolumeArchive(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.contains(QLatin1String(".part"))
           && name.endsWith(QLatin1String(".rar"), Qt::CaseInsensitive);
}

// A name that stays inside its folder and names a file of its own.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

} // namespace

// Anything but .iso and .rar keeps its last five characters, which fits ".wbfs". If a short name
// brings a "/" into them, isPlainFileName turns the result down later.
QString keptExtension(const QString& path)
{
    const QString four = path.right(4);
    if (four.compare(QLatin1String(".iso"), Qt::CaseInsensitive) == 0
        || four.compare(QLatin1String(".rar"), Qt::CaseInsensitive) == 0)
        return four;
    return path.right(5);
}

QString nameById(const IsoItem& item)
{
    if (isMultiVolumeArchive(item.Path) || !item.Id.isAssigned()) return {};
    const QString id = item.Id.text();
    if (common::TrimSpaces(id).isEmpty()) return {};
    const QString name = id + keptExtension(item.Path);
    return isPlainFileName(name) ? name : QString();
}

QString nameByScreenName(const IsoItem& item)
{
    if (isMultiVolumeArchive(item.Path) || !item.ScreenName.isAssigned()) return {};
    const QString ext = keptExtension(item.Path);
    // The extension goes through the clean-up too, so that it counts towards the 255 characters. A
    // title of 252 plus ".iso" is cut to end in ".is" and gives no name; "1942.iso" loses its
    // digits, leaves just ".iso" and gives none either.
    QString name = SanitizeFileName(common::TrimSpaces(item.ScreenName.text()) + ext, QStringLiteral("_"), false);
    // Proper case lowers the extension's letters; the file keeps the extension as it was.
    if (name.size() > ext.size() && name.endsWith(ext, Qt::CaseInsensitive))
        name = name.left(name.size() - ext.size()) + ext;
    else
        return {};  // nothing left of the title before the extension
    return isPlainFileName(name) ? name : QString();
}

bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only errors that can mean the flag is not supported go on to the hard link; others, such as
    // an existing target, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // File systems without the no-replace rename: a hard link fails when the target exists.
    if (::link(source.constData(), target.constData()) != 0) return false;
    // The file has both names at this point. If the old one cannot be removed, the new one is
    // taken back, so that a failure leaves the old name.
    if (::unlink(source.constData()) != 0) {
        (void)::unlink(target.constData());
        return false;
    }
    return true;
}

int renameIsoFiles(IsoItemList& items, const std::vector<int>& itemNumbers, RenameTarget target)
{
    int renamed = 0;
    for (const int number : itemNumbers) {
        // Item numbers count from 1, so entry 0 is never renamed; numbers out of range are passed
        // over.
        if (number < 1 || static_cast<size_t>(number) >= items.size()) continue;
        IsoItem& item = items[static_cast<size_t>(number)];
        const QString folder = folderOf(item.Path);
        const QString name = target == RenameTarget::Id ? nameById(item) : nameByScreenName(item);
        if (folder.isEmpty() || name.isEmpty()) continue;
        const QString newPath = folder + name;
        if (newPath == item.Path || !renameNoReplace(item.Path, newPath)) continue;
        item.Path = newPath;
        item.ListName = name;  // cut to 25 characters by the field, without a shortening mark
        ++renamed;
    }
    return renamed;
}

} // namespace kestrom
