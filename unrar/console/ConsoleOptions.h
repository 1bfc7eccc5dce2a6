#pragma once
// The command line of the unrar console program: its commands and switches, each described once,
// and the usage text made from them.
#include <optional>
#include <string>

namespace unrar_console {

// The environment variable that may carry the password instead of the command line.
inline constexpr const char* kPasswordVariable = "UNRAR_PASSWORD";

// The commands: how each opens the archive, what it does to an entry and what it says.
struct Command {
    char letter;
    const char* meaning;        // its line of the usage text
    unsigned openMode;
    int operation;              // RAR_SKIP: the entries are listed
    bool flat;                  // without the archive's folders
    const char* opening;        // before the archive's name
    const char* perEntry;       // before each entry's name
};

struct Options {
    const Command* command = nullptr;
    bool keepBroken = false;
    bool overwrite = true;
    bool noPassword = false;
    std::optional<std::string> password;
    std::string archive;
};

// The options of "unrar <command> <switches> ARCHIVE"; nullopt when they are not understood.
std::optional<Options> parse(int argc, char** argv);

// The text shown for a command line that is not understood.
std::string usage();

} // namespace unrar_console
