#pragma once
// The UnRAR library interface: the published records, codes and functions of the UnRAR library,
// as programs written for it expect them. This implementation reads RAR 1.5-4.x and RAR 5.0
// archives; decompression goes through libarchive, decryption through OpenSSL's libcrypto.
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ERAR_SUCCESS 0
#define ERAR_END_ARCHIVE 10
#define ERAR_NO_MEMORY 11
#define ERAR_BAD_DATA 12
#define ERAR_BAD_ARCHIVE 13
#define ERAR_UNKNOWN_FORMAT 14
#define ERAR_EOPEN 15
#define ERAR_ECREATE 16
#define ERAR_ECLOSE 17
#define ERAR_EREAD 18
#define ERAR_EWRITE 19
#define ERAR_SMALL_BUF 20
#define ERAR_UNKNOWN 21
#define ERAR_MISSING_PASSWORD 22
#define ERAR_EREFERENCE 23
#define ERAR_BAD_PASSWORD 24

#define RAR_OM_LIST 0
#define RAR_OM_EXTRACT 1
#define RAR_OM_LIST_INCSPLIT 2

#define RAR_SKIP 0
#define RAR_TEST 1
#define RAR_EXTRACT 2

#define RAR_VOL_ASK 0
#define RAR_VOL_NOTIFY 1

#define RAR_DLL_VERSION 8

#define RHDF_SPLITBEFORE 0x01
#define RHDF_SPLITAFTER 0x02
#define RHDF_ENCRYPTED 0x04
#define RHDF_SOLID 0x10
#define RHDF_DIRECTORY 0x20

// OpFlags of RAROpenArchiveDataEx: keep the partly written file of an entry that failed.
#define ROADOF_KEEPBROKEN 0x0001

enum UNRARCALLBACK_MESSAGES {
    UCM_CHANGEVOLUME = 0,  // P1 char* volume name (buffer of 1024 bytes), P2 RAR_VOL_ASK/NOTIFY
    UCM_PROCESSDATA = 1,   // P1 the bytes just unpacked, P2 their number; return -1 to stop
    UCM_NEEDPASSWORD = 2,  // P1 char* password buffer, P2 its size
    UCM_CHANGEVOLUMEW = 3,
    UCM_NEEDPASSWORDW = 4,
};

typedef long LPARAM;
typedef int (*UNRARCALLBACK)(unsigned int msg, LPARAM UserData, LPARAM P1, LPARAM P2);

struct RARHeaderData {
    char ArcName[260];
    char FileName[260];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int UnpSize;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RARHeaderDataEx {
    char ArcName[1024];
    wchar_t ArcNameW[1024];
    char FileName[1024];
    wchar_t FileNameW[1024];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int PackSizeHigh;
    unsigned int UnpSize;
    unsigned int UnpSizeHigh;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int DictSize;
    unsigned int HashType;
    char Hash[32];
    unsigned int RedirType;
    wchar_t* RedirName;
    unsigned int RedirNameSize;
    unsigned int DirTarget;
    unsigned int MtimeLow;
    unsigned int MtimeHigh;
    unsigned int CtimeLow;
    unsigned int CtimeHigh;
    unsigned int AtimeLow;
    unsigned int AtimeHigh;
    unsigned int Reserved[988];
};

struct RAROpenArchiveData {
    char* ArcName;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RAROpenArchiveDataEx {
    char* ArcName;
    wchar_t* ArcNameW;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int Flags;
    UNRARCALLBACK Callback;
    LPARAM UserData;
    unsigned int OpFlags;
    wchar_t* CmtBufW;
    unsigned int Reserved[25];
};

// Texts are UTF-8 on this system (the ANSI and OEM code pages of the interface).
void* RAROpenArchive(struct RAROpenArchiveData* ArchiveData);
void* RAROpenArchiveEx(struct RAROpenArchiveDataEx* ArchiveData);
int RARCloseArchive(void* hArcData);
int RARReadHeader(void* hArcData, struct RARHeaderData* HeaderData);
int RARReadHeaderEx(void* hArcData, struct RARHeaderDataEx* HeaderData);
int RARProcessFile(void* hArcData, int Operation, char* DestPath, char* DestName);
int RARProcessFileW(void* hArcData, int Operation, wchar_t* DestPath, wchar_t* DestName);
void RARSetCallback(void* hArcData, UNRARCALLBACK Callback, LPARAM UserData);
void RARSetPassword(void* hArcData, char* Password);
int RARGetDllVersion(void);

#ifdef __cplusplus
}
#endif
