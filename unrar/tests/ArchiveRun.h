#pragma once
// Runs an archive through the UnRAR library interface as a program would, and records what
// happened: the open result, every entry with the result of processing it, the volume and
// password callbacks.
#include "unrar/unrar.h"

#include <optional>
#include <string>
#include <vector>

struct EntryResult {
    std::string name;
    int result = 0;
    unsigned long long size = 0;
    unsigned flags = 0;
    unsigned attr = 0;
};

struct ArchiveRun {
    int openResult = 0;
    int endResult = 0;                  // what RARReadHeaderEx returned last
    std::vector<EntryResult> entries;
    std::vector<std::string> missingVolumes;
    std::vector<std::string> volumesOpened;
    int passwordAsks = 0;
    unsigned long long progressBytes = 0;
};

struct RunOptions {
    int operation = RAR_EXTRACT;
    std::string destination;            // folder for RAR_EXTRACT
    std::optional<std::string> password;           // RARSetPassword
    std::optional<std::string> callbackPassword;   // the answer to UCM_NEEDPASSWORD
    unsigned opFlags = 0;
    bool stopAtError = true;
};

ArchiveRun runArchive(const std::string& path, const RunOptions& options);

// Bytes of a whole file; empty when it cannot be read.
std::vector<std::uint8_t> fileBytes(const std::string& path);
// A made-up payload of n bytes (seeded).
std::vector<std::uint8_t> payload(std::size_t n, unsigned seed);
