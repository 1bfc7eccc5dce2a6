/*
 * Runs one list, test or extract pass over a RAR archive: the three public calls meet in
 * RarProcess, which opens the archive, walks its entries and closes it. While the library handles
 * an entry it calls back into UnrarCallback, which works on the progress, stop and password
 * members of the same object. Failures become texts that go to strLastErrorMsg_ and to the owner's
 * error events, while the public calls return just true or false.
 */
#include "kestrom/archives/CUnrar.h"

#include "kestrom/archives/MDLrar.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace kestrom {
namespace {

constexpr unsigned kCommentBufferSize = 16384;

// Each stage has its own table because the library reuses its codes: ERAR_BAD_DATA is a broken
// header here, a broken comment in commentErrorText and a CRC error in reportProcessError.
QString openErrorText(int code)
{
    switch (code) {
    case ERAR_NO_MEMORY: return QStringLiteral("Not enough memory");
    case ERAR_BAD_DATA: return QStringLiteral("Archive header broken");
    case ERAR_BAD_ARCHIVE: return QStringLiteral("File is not RAR archive");
    case ERAR_EOPEN: return QStringLiteral("Cannot open file");
    default: return QStringLiteral("Unknown error");
    }
}

QString commentErrorText(int code)
{
    switch (code) {
    case ERAR_NO_MEMORY: return QStringLiteral("Not enough memory");
    case ERAR_BAD_DATA: return QStringLiteral("Broken comment");
    case ERAR_UNKNOWN_FORMAT: return QStringLiteral("Unknown comment format");
    case ERAR_SMALL_BUF: return QStringLiteral("Buffer too small, comments not completely read");
    default: return QStringLiteral("Unknown error");
    }
}

} // namespace

// Adds 2^32 to a negative value, so that its bits are read as unsigned: -1 becomes 4294967295 and
// 5 stays 5.
double CUnrar::LongToUnsigned(std::int32_t value)
{
    return value < 0 ? static_cast<double>(value) + 4294967296.0 : static_cast<double>(value);
}

bool CUnrar::ListRarFiles(const QString& strRarFile, QStringList& arrstrFilenames, const QString& strPassword)
{
    return RarProcess(strRarFile, kList, &arrstrFilenames, QString(), strPassword);
}

bool CUnrar::TestRarFiles(const QString& strRarFile, const QString& strPassword)
{
    return RarProcess(strRarFile, kTest, nullptr, QString(), strPassword);
}

bool CUnrar::ExtractRarFiles(const QString& strRarFile, const QString& strDestPath, const QString& strPassword)
{
    return RarProcess(strRarFile, kExtract, nullptr, strDestPath, strPassword);
}

// Handlers take non-const references, so they get local copies and their changes end here. The
// message is stored first, so it can be read inside a handler and is kept when none is set.
void CUnrar::raise(const ErrorEvent& event, int code, const QString& text, const QString& file)
{
    std::int32_t number = code;
    QString message = text;
    QString name = file;
    strLastErrorMsg_ = text;
    if (event)
        event(number, message, name);
}

void CUnrar::reportOpenError(int code, const QString& file)
{
    raise(OpenError, code, openErrorText(code), file);
}

void CUnrar::reportCommentError(int code, const QString& file)
{
    raise(CommentError, code, commentErrorText(code), file);
}

void CUnrar::reportProcessError(int code, const QString& file)
{
    QString text;
    switch (code) {
    // A failed checksum points to the password only if one was in play: openArchive sets the flag
    // for a password passed in, UnrarCallback when the library asks for one.
    case ERAR_BAD_DATA:
        text = passwordGiven_ ? QStringLiteral("CRC error - Wrong password?") : QStringLiteral("CRC error");
        break;
    // A password the library itself knows to be wrong (the check value of RAR 5.0, encrypted
    // headers) or none at all: the same text, so that the owner sees the password failed.
    case ERAR_BAD_PASSWORD:
    case ERAR_MISSING_PASSWORD:
        text = QStringLiteral("CRC error - Wrong password?");
        break;
    case ERAR_BAD_ARCHIVE: text = QStringLiteral("Bad volume"); break;
    case ERAR_UNKNOWN_FORMAT: text = QStringLiteral("Unknown archive format"); break;
    case ERAR_EOPEN: text = QStringLiteral("Volume open error"); break;
    case ERAR_ECREATE: text = QStringLiteral("File create error"); break;
    case ERAR_ECLOSE: text = QStringLiteral("File close error"); break;
    case ERAR_EREAD: text = QStringLiteral("Read error"); break;
    case ERAR_EWRITE: text = QStringLiteral("Write error"); break;
    // Raised by RarProcess for an unknown mode; it is not a library result.
    case 5002: text = QStringLiteral("Unknown extracion mode"); break;
    default: text = QStringLiteral("Unknown error"); break;
    }
    raise(ProcessError, code, text, file);
}

// Opens the archive for mode, hands the library our callback and the password, and tells of the
// archive's comment; nullptr (the failure reported) when it cannot be opened.
void* CUnrar::openArchive(const QString& strRarFile, int mode, const QString& strPassword)
{
    // The open structure holds bare pointers into archiveName and comment, so both must outlive
    // the open call.
    QByteArray archiveName = strRarFile.toUtf8();
    std::vector<char> comment(kCommentBufferSize, '\0');
    RAROpenArchiveDataEx open {};
    open.ArcName = archiveName.data();
    open.OpenMode = mode == kList ? RAR_OM_LIST : RAR_OM_EXTRACT;
    open.CmtBuf = comment.data();
    open.CmtBufSize = kCommentBufferSize;
    void* handle = library_->RAROpenArchiveEx(&open);
    if (open.OpenResult != ERAR_SUCCESS || handle == nullptr) {
        reportOpenError(static_cast<int>(open.OpenResult), strRarFile);
        return nullptr;
    }
    // Cleared on each successful open, so a stop requested earlier does not end this operation.
    stopRequested_ = false;
    // The library hands this pointer back in its callbacks, so the object must stay in place until
    // the archive is closed.
    library_->RARSetCallback(handle, UnrarCallback, reinterpret_cast<LPARAM>(this));
    QByteArray password = strPassword.toUtf8();
    if (!strPassword.isEmpty()) {
        library_->RARSetPassword(handle, password.data());
        passwordGiven_ = true;
    }
    password.fill('\0');
    // State 1 means a comment was read, 0 that there is none, and other values are error codes. A
    // comment failure is reported, but the archive is still processed.
    if (open.CmtState == 1) {
        QString name = strRarFile;
        QString text = QString::fromUtf8(comment.data(), static_cast<qsizetype>(comment.size()));
        if (CommentFound)
            CommentFound(name, text);
    } else if (open.CmtState != 0) {
        reportCommentError(static_cast<int>(open.CmtState), strRarFile);
    }
    return handle;
}

// A file seen for the first time: its progress starts over and its owner hears of it.
void CUnrar::announceFile(const RARHeaderDataEx& header, const QString& fileName)
{
    // UnrarCallback measures progress against this size, so all three values start over together
    // before the file's first data block.
    fileSize_ = size64(header.UnpSizeHigh, header.UnpSize);
    extracted_ = 0;
    lastStep_ = 0;
    QString name = fileName;
    double size = fileSize_;
    QDateTime now = QDateTime::currentDateTime();
    // The version is ten times the major number plus the minor: 29 becomes 2 and 9.
    std::int16_t major = static_cast<std::int16_t>(header.UnpVer / 10);
    std::int16_t minor = static_cast<std::int16_t>(header.UnpVer % 10);
    std::int32_t method = static_cast<std::int32_t>(header.Method);
    std::int32_t attr = static_cast<std::int32_t>(header.FileAttr);
    if (ProcessingFile)
        ProcessingFile(name, size, now, major, minor, method, attr);
}

// Lists, tests or extracts every file of the open archive; true when at least one file was
// handled and none failed.
bool CUnrar::processEntries(void* handle, int mode, QStringList* arrstrFilenames, QByteArray& destination,
                            const QString& strRarFile)
{
    QString remembered;
    int fileCount = 0;
    fileSize_ = 0;
    extracted_ = 0;
    lastStep_ = 0;
    auto header = std::make_unique<RARHeaderDataEx>();
    int readResult = library_->RARReadHeaderEx(handle, header.get());
    if (readResult == ERAR_SUCCESS) {
        QString volume = textAt(header->ArcName);
        bool answer = true;
        if (NextVolumne)
            NextVolumne(volume, answer);
    }
    // Stays false for an archive without entries: the caller then gets false but no error event.
    bool result = false;
    while (readResult == ERAR_SUCCESS) {
        QString fileName = textAt(header->FileName);
        // Consecutive headers with the same name count as one file, so its progress runs on and it
        // is listed once.
        if (fileName != remembered) {
            announceFile(*header, fileName);
            remembered = fileName;
            if (mode == kList && arrstrFilenames != nullptr) {
                // RarProcess leaves one empty entry, so the first file fills slot 0 without
                // growing the list; the second finds size 1, needs 2 and appends one.
                while (arrstrFilenames->size() < fileCount + 1)
                    arrstrFilenames->append(QString());
                (*arrstrFilenames)[fileCount] = fileName;
                ++fileCount;
            }
        }
        // Listing still needs RAR_SKIP, since the process call moves the library on to the next
        // header.
        const int operation = mode == kExtract ? RAR_EXTRACT : mode == kTest ? RAR_TEST : RAR_SKIP;
        const int processed =
            library_->RARProcessFile(handle, operation, mode == kExtract ? destination.data() : nullptr, nullptr);
        if (processed != ERAR_SUCCESS) {
            reportProcessError(processed, fileName);
            return false;
        }
        result = true;
        readResult = library_->RARReadHeaderEx(handle, header.get());
    }
    // A header that cannot be read (damaged, or encrypted with a password that does not fit) is
    // a failure of the archive, not its end.
    if (readResult != ERAR_END_ARCHIVE) {
        reportProcessError(readResult, strRarFile);
        return false;
    }
    return result;
}

bool CUnrar::RarProcess(const QString& strRarFile, int mode, QStringList* arrstrFilenames, const QString& strDestPath,
                        const QString& strPassword)
{
    // The library takes its texts in the system's 8-bit encoding, UTF-8 here.
    QByteArray destination = strDestPath.toUtf8();
    if (mode != kExtract && mode != kTest && mode != kList) {
        reportProcessError(5002, strRarFile);
        return false;
    }
    if (library_ == nullptr) {
        reportOpenError(ERAR_EOPEN, strRarFile);
        return false;
    }
    // Done before the open, so that a failed open leaves one empty entry and not the caller's old
    // names.
    if (mode == kList && arrstrFilenames != nullptr)
        *arrstrFilenames = QStringList{QString()};
    void* handle = openArchive(strRarFile, mode, strPassword);
    if (handle == nullptr)
        return false;
    const bool result = processEntries(handle, mode, arrstrFilenames, destination, strRarFile);
    // Needed after a failed pass too, since processEntries returns early without closing.
    library_->RARCloseArchive(handle);
    return result;
}

} // namespace kestrom
