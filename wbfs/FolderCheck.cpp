#include "wbfs/FolderDrive.h"

#include <filesystem>
#include <set>

namespace wbfs {

CheckReport checkFolderGames(const FolderScan& scan)
{
    CheckReport report;
    report.errors = scan.problems;
    for (const FolderGame& game : scan.games) {
        const std::string& path = game.pieces[0];
        std::string why;
        auto partition = FolderDrive::openGame(game, platform::RawDevice::Access::ReadOnly, &why);
        if (!partition) {
            report.errors.push_back(path + ": " + why);
            continue;
        }
        const auto slots = partition->usedSlots();
        if (slots.size() != 1) report.notes.push_back(path + ": holds " + std::to_string(slots.size()) + " discs");
        auto entry = partition->readDisc(slots.empty() ? 0 : slots[0], &why);
        if (!entry) {
            report.errors.push_back(path + ": " + why);
            continue;
        }
        std::set<std::uint16_t> seen;
        for (std::uint16_t block : entry->blocks) {
            if (block == 0) continue;
            if (block >= partition->geometry().discBlockCount)
                report.errors.push_back(path + ": block " + std::to_string(block) + " lies past the end of the file");
            else if (!seen.insert(block).second)
                report.errors.push_back(path + ": block " + std::to_string(block) + " is used twice");
        }
        const std::string stem = std::filesystem::path(path).stem().string();
        if (stem != game.id) report.notes.push_back(path + ": holds game " + game.id);
    }
    return report;
}

} // namespace wbfs
