// The extract commands: a game of the partition into an ISO or CISO file.
#include "wbfs/DiscWriter.h"
#include "wbfs/PrintableText.h"
#include "wbfs/ToolSupport.h"

#include <sys/stat.h>

namespace wbfs {

using platform::RawDevice;

namespace {

// An extraction never writes over a file: not over one that exists (the caller removes it
// first when the user wants it replaced), and above all not over the partition being read,
// whatever name reaches it.
bool targetIsNew(ToolRun& run, const std::string& target, platform::BlockDevice& partition)
{
    struct stat there {};
    if (::stat(target.c_str(), &there) != 0) return true;
    if (partition.holdsFile(there.st_dev, there.st_ino))
        run.out.errorLine("unable to open disc file " + target + ": it is the partition being read");
    else
        run.out.errorLine("unable to open disc file " + target + ": the file exists; remove it first");
    return false;
}

int extractTo(ToolRun& run, bool ciso)
{
    auto partition = openPartition(run, RawDevice::Access::ReadOnly);
    if (!partition) return kExitFailed;
    const std::string& id = run.args[0];
    std::string why;
    auto slot = partition->findDisc(id, &why);
    if (!slot) {
        run.out.errorLine(why.empty() ? "disc " + printableId(id) + " is not on this partition" : why);
        return kExitFailed;
    }
    auto entry = partition->readDisc(*slot, &why);
    if (!entry) {
        run.out.errorLine(why);
        return kExitFailed;
    }
    return extractDiscTo(run, *partition, *entry, ciso);
}

} // namespace

int extractDiscTo(ToolRun& run, Partition& partition, const DiscEntry& entry, bool ciso)
{
    const std::string& target = run.args[1];
    if (!targetIsNew(run, target, partition.device())) return kExitFailed;
    std::string why;
    auto writer = ciso ? createCisoWriter(target, &why) : createIsoWriter(target, &why);
    if (!writer) {
        run.out.errorLine("unable to open disc file " + target + ": " + why);
        return kExitFailed;
    }
    const std::string name = printableId(entry.id());
    run.out.line("extracting " + name + " " + titleToUtf8(entry.titleBytes()) + " to " + target);
    auto disc = partition.openDisc(entry);
    ProgressLine progress(run.out);
    const bool ok = copyDisc(*disc, *writer,
                             [&progress](std::uint64_t done, std::uint64_t total) { progress.update(done, total); },
                             &why);
    progress.done();
    if (!ok) {
        run.out.errorLine("unable to write disc file " + target + ": " + why);
        return kExitFailed;
    }
    if (!entry.damage.empty()) {
        // What is left is worth having, but the image is not the disc: the run fails.
        run.out.errorLine("extracted what is left of " + name + ": " + entry.damage +
                          "; the blocks it should point at read as zeros");
        return kExitFailed;
    }
    run.out.line("extracted " + name);
    return kExitOk;
}

int cmdExtract(ToolRun& run) { return extractTo(run, false); }
int cmdExtractCiso(ToolRun& run) { return extractTo(run, true); }

} // namespace wbfs
