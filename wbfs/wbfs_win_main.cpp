// wbfs_win: the WBFS console tool. wbfs_win DRIVE COMMAND [ARGUMENTS]; see printUsage.
#include "platform/Drives.h"
#include "wbfs/ToolCommands.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A closed output pipe must not kill the tool in the middle of a write to the drive.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    wbfs::ToolOutput out;
    return wbfs::runTool(args, platform::runningProgramFolder(), out);
}
