#include "kestrom/drives/DriveWatch.h"

#include <filesystem>

namespace kestrom {

int firstWbfsDrive(const QStringList& entries, const std::function<DriveType(QChar letter)>& typeOf,
                   const std::function<bool(const QString& entry)>& isWbfs)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& entry = entries.at(i);
        if (entry.isEmpty()) continue;
        const DriveType type = typeOf ? typeOf(entry.at(0)) : DriveType::Unknown;
        if (type != DriveType::Removable && type != DriveType::Fixed) continue;
        if (isWbfs && isWbfs(entry)) return static_cast<int>(i);
    }
    return -1;
}

bool holdsGameFolder(const std::string& path)
{
    namespace fs = std::filesystem;
    const auto isWbfsName = [](const fs::path& p) {
        return QString::fromStdString(p.filename().string()).compare(QStringLiteral("wbfs"), Qt::CaseInsensitive) == 0;
    };
    std::error_code ec;
    fs::path folder = fs::path(path).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    if (path.empty() || !fs::is_directory(folder, ec)) return false;
    if (isWbfsName(folder)) return true;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isWbfsName(it->path()) && it->is_directory(ec)) return true;
    return false;
}

DriveWatchTick driveWatchTick(const QStringList& shownEntries, const QStringList& freshEntries,
                              const QString& selectedDrive)
{
    DriveWatchTick tick;
    if (freshEntries.size() == shownEntries.size()) return tick;
    tick.changed = true;
    tick.driveSetChanged = true;
    tick.selectIndex = static_cast<int>(freshEntries.indexOf(selectedDrive));
    // The selected drive is gone (or its label changed): the change handler then takes the
    // selector's current entry as the new selection.
    if (!selectedDrive.isEmpty() && tick.selectIndex < 0) tick.driveSetChanged = false;
    return tick;
}

DriveChangeAction driveChangeAction(bool driveSetChanged, const QString& statusLine,
                                    const QString& noWbfsMessage)
{
    if (!driveSetChanged) return DriveChangeAction::RefreshSelected;
    if (statusLine.isEmpty() || statusLine == noWbfsMessage) return DriveChangeAction::RerunStartup;
    return DriveChangeAction::Nothing;
}

} // namespace kestrom
