// The exported functions of the UnRAR library interface, over unrar::Archive.
#include "unrar/RarArchive.h"
#include "unrar/RarText.h"
#include "unrar/unrar.h"

#include <cstring>
#include <new>
#include <string>

#define UNRAR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string utf8FromWide(const wchar_t* text)
{
    std::string out;
    for (; text != nullptr && *text != L'\0'; ++text)
        unrar::appendUtf8(out, static_cast<std::uint32_t>(*text));
    return out;
}

unrar::Archive* archiveOf(void* handle)
{
    return static_cast<unrar::Archive*>(handle);
}

} // namespace

UNRAR_EXPORT void* RAROpenArchiveEx(RAROpenArchiveDataEx* data)
{
    if (data == nullptr)
        return nullptr;
    data->CmtSize = 0;
    data->CmtState = 0;
    data->Flags = 0;
    const std::string name = data->ArcName != nullptr ? std::string(data->ArcName) : utf8FromWide(data->ArcNameW);
    auto* archive = new (std::nothrow) unrar::Archive;
    if (archive == nullptr) {
        data->OpenResult = ERAR_NO_MEMORY;
        return nullptr;
    }
    data->OpenResult = static_cast<unsigned>(archive->open(name, data->OpenMode, data->OpFlags));
    if (data->OpenResult != ERAR_SUCCESS) {
        delete archive;
        return nullptr;
    }
    data->Flags = (archive->isVolume() ? 0x0001u : 0u) | (archive->isLocked() ? 0x0004u : 0u)
                  | (archive->isSolid() ? 0x0008u : 0u) | (archive->headersEncrypted() ? 0x0080u : 0u)
                  | (archive->isFirstVolume() ? 0x0100u : 0u);
    if (data->Callback != nullptr)
        archive->setCallback(data->Callback, data->UserData);
    return archive;
}

UNRAR_EXPORT void* RAROpenArchive(RAROpenArchiveData* data)
{
    if (data == nullptr)
        return nullptr;
    RAROpenArchiveDataEx ex {};
    ex.ArcName = data->ArcName;
    ex.OpenMode = data->OpenMode;
    ex.CmtBuf = data->CmtBuf;
    ex.CmtBufSize = data->CmtBufSize;
    void* handle = RAROpenArchiveEx(&ex);
    data->OpenResult = ex.OpenResult;
    data->CmtSize = ex.CmtSize;
    data->CmtState = ex.CmtState;
    return handle;
}

UNRAR_EXPORT int RARCloseArchive(void* handle)
{
    delete archiveOf(handle);
    return ERAR_SUCCESS;
}

UNRAR_EXPORT int RARReadHeaderEx(void* handle, RARHeaderDataEx* header)
{
    if (handle == nullptr || header == nullptr)
        return ERAR_UNKNOWN;
    return archiveOf(handle)->readHeader(*header);
}

UNRAR_EXPORT int RARReadHeader(void* handle, RARHeaderData* header)
{
    if (handle == nullptr || header == nullptr)
        return ERAR_UNKNOWN;
    auto* ex = new (std::nothrow) RARHeaderDataEx;
    if (ex == nullptr)
        return ERAR_NO_MEMORY;
    const int r = archiveOf(handle)->readHeader(*ex);
    if (r == ERAR_SUCCESS) {
        std::memcpy(header->ArcName, ex->ArcName, sizeof header->ArcName - 1);
        header->ArcName[sizeof header->ArcName - 1] = '\0';
        std::memcpy(header->FileName, ex->FileName, sizeof header->FileName - 1);
        header->FileName[sizeof header->FileName - 1] = '\0';
        header->Flags = ex->Flags;
        header->PackSize = ex->PackSize;
        header->UnpSize = ex->UnpSize;
        header->HostOS = ex->HostOS;
        header->FileCRC = ex->FileCRC;
        header->FileTime = ex->FileTime;
        header->UnpVer = ex->UnpVer;
        header->Method = ex->Method;
        header->FileAttr = ex->FileAttr;
        header->CmtSize = 0;
        header->CmtState = 0;
    }
    delete ex;
    return r;
}

UNRAR_EXPORT int RARProcessFile(void* handle, int operation, char* destPath, char* destName)
{
    if (handle == nullptr)
        return ERAR_UNKNOWN;
    return archiveOf(handle)->processFile(operation, destPath, destName);
}

UNRAR_EXPORT int RARProcessFileW(void* handle, int operation, wchar_t* destPath, wchar_t* destName)
{
    if (handle == nullptr)
        return ERAR_UNKNOWN;
    std::string path = utf8FromWide(destPath);
    std::string name = utf8FromWide(destName);
    return archiveOf(handle)->processFile(operation, destPath != nullptr ? path.c_str() : nullptr,
                                          destName != nullptr ? name.c_str() : nullptr);
}

UNRAR_EXPORT void RARSetCallback(void* handle, UNRARCALLBACK callback, LPARAM userData)
{
    if (handle != nullptr)
        archiveOf(handle)->setCallback(callback, userData);
}

UNRAR_EXPORT void RARSetPassword(void* handle, char* password)
{
    if (handle != nullptr && password != nullptr)
        archiveOf(handle)->setPassword(password);
}

UNRAR_EXPORT int RARGetDllVersion()
{
    return RAR_DLL_VERSION;
}
