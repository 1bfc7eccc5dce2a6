#include "kestrom/isolist/IsoWalk.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace kestrom {
namespace {

// Identity of a folder on its file system, so that a folder reached through a link is
// recognised as one already walked.
QString folderIdentity(const QString& folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return {};
    return QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
}

void walk(const QString& folder, const QString& pattern, QStringList& found, bool includeSubfolders,
          QSet<QString>& visited)
{
    const QString identity = folderIdentity(folder);
    if (identity.isEmpty() || visited.contains(identity)) return;
    visited.insert(identity);

    QDir dir(folder);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    dir.setNameFilters({pattern});
    // Name filters match without regard to case; broken links (System entries) are left out.
    dir.setFilter(QDir::Files | QDir::Hidden);
    for (const QString& name : dir.entryList()) {
        if (acceptsVolumeName(name)) found.append(folder + name);
    }
    if (!includeSubfolders) return;

    QDir subdirs(folder);
    subdirs.setSorting(QDir::Name | QDir::IgnoreCase);
    subdirs.setFilter(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    const QStringList names = subdirs.entryList();
    for (const QString& name : names) walk(folder + name + QLatin1Char('/'), pattern, found, true, visited);
}

} // namespace

bool acceptsVolumeName(const QString& fileName)
{
    return fileName.contains(QLatin1String(".part01")) || fileName.contains(QLatin1String(".part1."))
           || !fileName.contains(QLatin1String(".part"));
}

void walkFolder(const QString& folder, const QString& pattern, QStringList& found,
                bool includeSubfolders)
{
    QSet<QString> visited;
    walk(folder, pattern, found, includeSubfolders, visited);
}

QStringList findImageFiles(const QString& isoDir, bool includeSubfolders, bool includeArchives)
{
    QString folder = isoDir;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    QStringList found;
    walkFolder(folder, QStringLiteral("*.iso"), found, includeSubfolders);
    walkFolder(folder, QStringLiteral("*.ciso"), found, includeSubfolders);
    if (includeArchives) walkFolder(folder, QStringLiteral("*.rar"), found, includeSubfolders);
    return found;
}

} // namespace kestrom
