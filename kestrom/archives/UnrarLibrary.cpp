/*
 * Loads the UnRAR library once per application folder and fills a table of function pointers from
 * it. The outcome is remembered for the run, so a folder where loading failed keeps giving nullptr
 * without another try.
 */
#include "kestrom/archives/UnrarLibrary.h"

#include "platform/AppInfo.h"

#include <dlfcn.h>

#include <map>
#include <memory>

namespace kestrom {
namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function& out)
{
    // The pointer type is deduced from the table member, so the cast follows the signature
    // declared there.
    out = reinterpret_cast<Function>(dlsym(handle, name));
    return out != nullptr;
}

} // namespace

const UnrarLibrary* unrarLibrary(const QString& applicationFolder)
{
    static std::map<QString, std::unique_ptr<UnrarLibrary>> loaded;
    const auto found = loaded.find(applicationFolder);
    if (found != loaded.end())
        return found->second.get();
    std::unique_ptr<UnrarLibrary> library;
    const QString path = applicationFolder + QLatin1String(platform::kUnrarLibraryName);
    // RTLD_NOW makes unresolved symbols fail at this load and not at a later call.
    if (void* handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL)) {
        library = std::make_unique<UnrarLibrary>();
        const bool complete = resolve(handle, "RAROpenArchiveEx", library->RAROpenArchiveEx)
                              && resolve(handle, "RARCloseArchive", library->RARCloseArchive)
                              && resolve(handle, "RARReadHeaderEx", library->RARReadHeaderEx)
                              && resolve(handle, "RARProcessFile", library->RARProcessFile)
                              && resolve(handle, "RARSetCallback", library->RARSetCallback)
                              && resolve(handle, "RARSetPassword", library->RARSetPassword);
        if (!complete)
            library.reset();
    }
    // The map owns the table on the heap, so returned pointers stay valid when other folders are
    // added.
    return loaded.emplace(applicationFolder, std::move(library)).first->second.get();
}

} // namespace kestrom
