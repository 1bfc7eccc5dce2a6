#pragma once
// The UnRAR library unrar.so, loaded at run time from the application folder, and the functions
// of its interface that CUnrar calls.
#include "unrar/unrar.h"

#include <QString>

namespace kestrom {

struct UnrarLibrary {
    void* (*RAROpenArchiveEx)(RAROpenArchiveDataEx*) = nullptr;
    int (*RARCloseArchive)(void*) = nullptr;
    int (*RARReadHeaderEx)(void*, RARHeaderDataEx*) = nullptr;
    int (*RARProcessFile)(void*, int, char*, char*) = nullptr;
    void (*RARSetCallback)(void*, UNRARCALLBACK, LPARAM) = nullptr;
    void (*RARSetPassword)(void*, char*) = nullptr;
};

// The library of the application folder (ending in "/"), loaded on first use and kept for the
// run; nullptr when it is missing or lacks one of the functions.
const UnrarLibrary* unrarLibrary(const QString& applicationFolder);

} // namespace kestrom
