#include "ArchiveRun.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace {

int recordingCallback(unsigned int message, LPARAM userData, LPARAM p1, LPARAM p2)
{
    auto* pair = reinterpret_cast<std::pair<ArchiveRun*, const RunOptions*>*>(userData);
    ArchiveRun& run = *pair->first;
    switch (message) {
    case UCM_CHANGEVOLUME:
        if (p2 == RAR_VOL_ASK) {
            run.missingVolumes.emplace_back(reinterpret_cast<char*>(p1));
            return -1;
        }
        run.volumesOpened.emplace_back(reinterpret_cast<char*>(p1));
        return 1;
    case UCM_PROCESSDATA:
        run.progressBytes += static_cast<unsigned long long>(p2);
        return 1;
    case UCM_NEEDPASSWORD:
        ++run.passwordAsks;
        if (!pair->second->callbackPassword)
            return -1;
        std::snprintf(reinterpret_cast<char*>(p1), static_cast<std::size_t>(p2), "%s",
                      pair->second->callbackPassword->c_str());
        return 1;
    default:
        return 0;
    }
}

} // namespace

ArchiveRun runArchive(const std::string& path, const RunOptions& options)
{
    ArchiveRun run;
    std::pair<ArchiveRun*, const RunOptions*> context{&run, &options};
    std::string name = path;
    RAROpenArchiveDataEx open {};
    open.ArcName = name.data();
    open.OpenMode = RAR_OM_EXTRACT;
    open.OpFlags = options.opFlags;
    void* handle = RAROpenArchiveEx(&open);
    run.openResult = static_cast<int>(open.OpenResult);
    if (handle == nullptr)
        return run;
    RARSetCallback(handle, recordingCallback, reinterpret_cast<LPARAM>(&context));
    if (options.password)
        RARSetPassword(handle, const_cast<char*>(options.password->c_str()));
    auto* header = new RARHeaderDataEx;
    std::string destination = options.destination;
    while (true) {
        run.endResult = RARReadHeaderEx(handle, header);
        if (run.endResult != ERAR_SUCCESS)
            break;
        EntryResult entry;
        entry.name = header->FileName;
        entry.size = (static_cast<unsigned long long>(header->UnpSizeHigh) << 32) | header->UnpSize;
        entry.flags = header->Flags;
        entry.attr = header->FileAttr;
        entry.result = RARProcessFile(handle, options.operation,
                                      destination.empty() ? nullptr : destination.data(), nullptr);
        run.entries.push_back(entry);
        if (entry.result != ERAR_SUCCESS && options.stopAtError)
            break;
    }
    delete header;
    RARCloseArchive(handle);
    return run;
}

std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> payload(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(generator());
    return out;
}
