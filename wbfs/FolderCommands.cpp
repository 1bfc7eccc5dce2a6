// The tool's commands on a folder drive: games as one-disc WBFS files under a wbfs folder.
#include "wbfs/FolderCommands.h"

#include "platform/Drives.h"
#include "platform/FileSystems.h"
#include "wbfs/DiscWriter.h"
#include "wbfs/FolderDrive.h"
#include "wbfs/PrintableText.h"
#include "wbfs/StoragePlan.h"
#include "wbfs/ToolSupport.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wbfs {
namespace {

struct FolderRun {
    ToolRun& run;
    FolderDrive drive;
};

// Game lines only up to the separator, as on a partition; the files that could not be read as
// games are named after it (or after "wbfs is empty").
int cmdList(FolderRun& f)
{
    const FolderScan scan = f.drive.scan();
    if (scan.games.empty()) f.run.out.line("wbfs is empty");
    for (const FolderGame& game : scan.games) {
        char size[16];
        std::snprintf(size, sizeof size, "%-5llu", static_cast<unsigned long long>(game.bytes >> 20));
        f.run.out.line(printableId(game.id) + std::string(size).substr(0, 5) + " " + titleToUtf8(game.titleBytes));
    }
    if (!scan.games.empty()) {
        f.run.out.line("------------");
        f.run.out.line(std::to_string(scan.games.size()) + " games in " + f.drive.wbfsFolder());
    }
    for (const std::string& problem : scan.problems) f.run.out.errorLine(problem);
    return kExitOk;
}

int cmdInfo(FolderRun& f)
{
    struct statvfs vfs {};
    if (::statvfs(f.drive.root().c_str(), &vfs) != 0) {
        f.run.out.errorLine("could not get the size of " + f.drive.root());
        return kExitFailed;
    }
    std::uint64_t total = std::uint64_t{vfs.f_blocks} * vfs.f_frsize;
    std::uint64_t free = std::uint64_t{vfs.f_bavail} * vfs.f_frsize;
    // A driver that reports no sizes (fusefat): what the file system's own tables say.
    if (total == 0)
        if (auto fileSystem = platform::fileSystemAt(f.drive.root())) {
            total = fileSystem->totalBytes;
            free = fileSystem->freeBytes;
        }
    f.run.out.line("total:  " + gibText(total));
    f.run.out.line("used:   " + gibText(total > free ? total - free : 0));
    f.run.out.line("free:   " + gibText(free));
    return kExitOk;
}

PartitionSelection selectionOf(const ToolRun& run, std::size_t argIndex)
{
    return run.args.size() > argIndex && run.args[argIndex] == "all" ? PartitionSelection::All
                                                                     : PartitionSelection::GamePartitions;
}

std::unique_ptr<DiscReader> openImage(ToolRun& run, const std::string& path, unsigned char* header)
{
    std::string why;
    auto disc = openDiscImage(path, &why);
    if (!disc) {
        run.out.errorLine(why);
        return nullptr;
    }
    if (!disc->read(0, header, kDiscHeaderBytes) || !hasWiiMagic(header)) {
        run.out.errorLine(path + ": not a Wii disc image");
        return nullptr;
    }
    return disc;
}

// What a copy of the disc keeps, with the key files the partition commands use too.
std::optional<StoragePlan> planFor(ToolRun& run, DiscReader& disc, PartitionSelection selection)
{
    CommonKeys keys(keyFolders(run.appFolder));
    std::string why;
    auto plan = planStorage(disc, selection, keys, &why);
    if (!plan) run.out.errorLine(run.args[0] + ": " + why);
    return plan;
}

// What the game's file would take: its blocks in a container of one disc, plus block 0.
int cmdEstimate(FolderRun& f)
{
    ToolRun& run = f.run;
    if (run.args.size() == 2 && run.args[1] != "all") {
        printUsage(run.out, true);
        return kExitUsage;
    }
    unsigned char header[kDiscHeaderBytes];
    auto disc = openImage(run, run.args[0], header);
    if (!disc) return kExitFailed;
    // A container in memory: the estimate writes nothing to the drive.
    const int memory = ::memfd_create("estimate", MFD_CLOEXEC);
    std::string why = "could not make a container in memory";
    std::unique_ptr<Partition> partition;
    if (memory >= 0 && ::ftruncate(memory, static_cast<off_t>(std::uint64_t{4483} << 21)) == 0) {
        auto device = platform::RawDevice::open("/proc/self/fd/" + std::to_string(memory),
                                                platform::RawDevice::Access::ReadWrite, &why);
        if (device && Partition::format(*device, &why)) partition = Partition::open(std::move(device), &why);
    }
    if (memory >= 0) ::close(memory);
    auto plan = planFor(run, *disc, selectionOf(run, 1));
    if (!plan) return kExitFailed;
    std::optional<std::uint32_t> blocks;
    if (partition) blocks = partition->estimateBlocks(*disc, *plan, nullptr, &why);
    if (!blocks) {
        run.out.errorLine(run.args[0] + ": " + why);
        return kExitFailed;
    }
    run.out.line("estimating " + printableId(discId(header)) + " " + titleToUtf8(discTitleBytes(header)) + "...");
    if (!plan->note.empty()) run.out.line(plan->note);
    run.out.line(fiveCharGibText(std::uint64_t{*blocks + 1} * partition->geometry().blockSize));
    return kExitOk;
}

int addImage(FolderRun& f, PartitionSelection selection)
{
    ToolRun& run = f.run;
    unsigned char header[kDiscHeaderBytes];
    auto disc = openImage(run, run.args[0], header);
    if (!disc) return kExitFailed;
    run.out.line("adding " + printableId(discId(header)) + " " + titleToUtf8(discTitleBytes(header)));
    auto plan = planFor(run, *disc, selection);
    if (!plan) return kExitFailed;
    if (!plan->note.empty()) run.out.line(plan->note);
    ProgressLine progress(run.out);
    std::string written, why;
    const bool ok = f.drive.addDisc(
        *disc, *plan, [&progress](std::uint64_t done, std::uint64_t total) { progress.update(done, total); },
        &written, &why);
    progress.done();
    if (!ok) {
        run.out.errorLine(run.args[0] + ": " + why);
        return kExitFailed;
    }
    run.out.line("added " + printableId(discId(header)) + " to " + written);
    return kExitOk;
}

int cmdAdd(FolderRun& f) { return addImage(f, PartitionSelection::GamePartitions); }
int cmdAddAll(FolderRun& f) { return addImage(f, PartitionSelection::All); }

// The one game with the ID, its exact bytes or, when no game has those, its printed form;
// nothing, with a line, when there is none or more than one.
std::optional<FolderGame> findGame(FolderRun& f, const std::string& id)
{
    std::vector<FolderGame> games = f.drive.scan().games;
    std::vector<FolderGame> found;
    for (FolderGame& game : games)
        if (game.id == id) found.push_back(game);
    if (found.empty())
        for (FolderGame& game : games)
            if (printableId(game.id) == id) found.push_back(game);
    const std::string name = printableId(id);
    if (found.empty()) f.run.out.errorLine("disc " + name + " is not on this drive");
    if (found.size() > 1)
        f.run.out.errorLine("game " + name + " is stored twice: " + found[0].pieces[0] + " and " +
                            found[1].pieces[0] + "; remove one of them first");
    if (found.size() != 1) return std::nullopt;
    return found.front();
}

int cmdRemove(FolderRun& f)
{
    auto game = findGame(f, f.run.args[0]);
    if (!game) return kExitFailed;
    std::string why;
    if (!f.drive.removeGame(*game, &why)) {
        f.run.out.errorLine(why);
        return kExitFailed;
    }
    f.run.out.line("removed " + printableId(f.run.args[0]));
    return kExitOk;
}

int extractTo(FolderRun& f, bool ciso)
{
    ToolRun& run = f.run;
    auto game = findGame(f, run.args[0]);
    if (!game) return kExitFailed;
    std::string why;
    auto partition = FolderDrive::openGame(*game, platform::RawDevice::Access::ReadOnly, &why);
    std::optional<DiscEntry> entry;
    if (partition) entry = partition->readDisc(0, &why);
    if (!entry) {
        run.out.errorLine(game->pieces[0] + ": " + why);
        return kExitFailed;
    }
    return extractDiscTo(run, *partition, *entry, ciso);
}

int cmdFolderExtract(FolderRun& f) { return extractTo(f, false); }
int cmdFolderExtractCiso(FolderRun& f) { return extractTo(f, true); }

int cmdRename(FolderRun& f)
{
    auto game = findGame(f, f.run.args[0]);
    if (!game) return kExitFailed;
    std::string why;
    if (!f.drive.renameGame(*game, f.run.args[1], &why)) {
        f.run.out.errorLine(why);
        return kExitFailed;
    }
    f.run.out.line("renamed " + printableId(f.run.args[0]));
    return kExitOk;
}

int cmdInit(FolderRun& f)
{
    std::error_code ec;
    fs::create_directories(f.drive.wbfsFolder(), ec);
    if (ec) {
        f.run.out.errorLine("unable to open disc file " + f.drive.wbfsFolder() + ": " + ec.message());
        return kExitFailed;
    }
    f.run.out.line("games go to " + f.drive.wbfsFolder() + "; nothing was erased");
    return kExitOk;
}

// Names what is wrong and what interrupted adds and removes left; repair deletes the leftovers
// and says, in container blocks as a partition's repair does, how much space came back.
int cmdFolderCheck(FolderRun& f, bool repair)
{
    const FolderScan scan = f.drive.scan();
    const CheckReport report = checkFolderGames(scan);
    for (const std::string& note : report.notes) f.run.out.line("note: " + note);
    for (const std::string& error : report.errors) f.run.out.line("error: " + error);
    std::size_t left = 0;
    std::uint64_t freed = 0;
    for (const std::string& path : scan.leftovers) {
        std::error_code ec;
        const std::uintmax_t bytes = fs::file_size(path, ec);
        if (repair && fs::remove(path, ec)) {
            if (bytes != static_cast<std::uintmax_t>(-1)) freed += bytes;
            f.run.out.line("removed leftover " + path);
            // A game folder that held nothing else goes with it.
            const fs::path folder = fs::path(path).parent_path();
            if (folder != fs::path(f.drive.wbfsFolder()) && fs::is_empty(folder, ec) && fs::remove(folder, ec))
                f.run.out.line("removed leftover " + folder.string());
            continue;
        }
        f.run.out.line("error: leftover of an interrupted add or remove: " + path);
        ++left;
    }
    if (repair) {
        const std::uint64_t blocks = (freed + kContainerBlockSize - 1) / kContainerBlockSize;
        f.run.out.line("freed " + std::to_string(blocks) + " blocks (" + gibText(blocks * kContainerBlockSize) + ")");
    }
    const std::size_t errors = report.errors.size() + left;
    if (errors == 0) {
        f.run.out.line("no errors found");
        return kExitOk;
    }
    f.run.out.line(std::to_string(errors) + " errors found");
    return kExitFailed;
}

// "check" or "check repair".
int cmdCheckArgs(FolderRun& f)
{
    if (!f.run.args.empty() && f.run.args[0] != "repair") {
        printUsage(f.run.out, true);
        return kExitUsage;
    }
    return cmdFolderCheck(f, !f.run.args.empty());
}

} // namespace

std::optional<std::string> folderDriveOf(const ToolRun& run)
{
    std::string path = run.drive;
    const bool letter = (path.size() == 1 || (path.size() == 2 && path[1] == ':')) &&
                        std::isalpha(static_cast<unsigned char>(path[0]));
    if (letter) {
        auto entry = platform::findDrive(run.appFolder, path[0]);
        if (!entry) return std::nullopt;
        path = entry->path;
    }
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return std::nullopt;
    return path;
}

int runFolderCommand(const std::string& command, ToolRun& run, const std::string& folder)
{
    static const std::map<std::string, std::function<int(FolderRun&)>> commands = {
        {"list", cmdList},
        {"info", cmdInfo},
        {"estimate", cmdEstimate},
        {"add", cmdAdd},
        {"addall", cmdAddAll},
        {"remove", cmdRemove},
        {"extract", cmdFolderExtract},
        {"extractciso", cmdFolderExtractCiso},
        {"rename", cmdRename},
        {"init", cmdInit},
        {"check", cmdCheckArgs},
        {"repair", [](FolderRun& f) { return cmdFolderCheck(f, true); }},
    };
    FolderRun f{run, FolderDrive(folder)};
    auto it = commands.find(command);
    if (it == commands.end()) {
        printUsage(run.out, true);
        return kExitUsage;
    }
    return it->second(f);
}

} // namespace wbfs
