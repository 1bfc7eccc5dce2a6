// The check command: the partition's consistency, and with "repair" the mending of its free table.
#include "wbfs/ToolSupport.h"

namespace wbfs {

using platform::RawDevice;

namespace {

int printCheck(ToolRun& run, Partition& partition)
{
    const CheckReport report = partition.check();
    for (const std::string& note : report.notes) run.out.line("note: " + note);
    for (const std::string& error : report.errors) run.out.line("error: " + error);
    if (report.errors.empty()) {
        run.out.line("no errors found");
        return kExitOk;
    }
    run.out.line(std::to_string(report.errors.size()) + " errors found");
    return kExitFailed;
}

// Rewrites the free table from the games' block tables and checks again. The line
// "freed N blocks (X.XXG)" says how much space came back.
int repair(ToolRun& run)
{
    auto partition = openPartition(run, RawDevice::Access::ReadWrite);
    if (!partition) return kExitFailed;
    std::string why;
    const auto report = partition->repair(&why);
    if (!report) {
        run.out.errorLine("could not repair the free table: " + why);
        return kExitFailed;
    }
    const std::uint64_t blockSize = partition->geometry().blockSize;
    if (!report->changed) run.out.line("the free table agrees with the games: nothing to repair");
    if (report->markedUsedBlocks > 0)
        run.out.line("marked " + std::to_string(report->markedUsedBlocks) +
                     " blocks used that games use but the table marked free");
    run.out.line("freed " + std::to_string(report->freedBlocks) + " blocks (" +
                 gibText(std::uint64_t{report->freedBlocks} * blockSize) + ")");
    return printCheck(run, *partition);
}

} // namespace

int cmdCheck(ToolRun& run)
{
    if (!run.args.empty()) {
        if (run.args[0] != "repair") {
            printUsage(run.out, true);
            return kExitUsage;
        }
        return repair(run);
    }
    auto partition = openPartition(run, RawDevice::Access::ReadOnly);
    if (!partition) return kExitFailed;
    return printCheck(run, *partition);
}

} // namespace wbfs
