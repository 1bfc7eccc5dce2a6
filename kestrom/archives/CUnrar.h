#pragma once
// CUnrar: lists, tests or extracts every file of a RAR archive through the UnRAR library, with an
// optional password, and reports everything that happens as events so that its owner decides how
// to react. Make a fresh instance per archive: the password-given flag and strLastErrorMsg carry
// over from one operation to the next.
#include "kestrom/archives/UnrarLibrary.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kestrom {

class CUnrar {
public:
    // library may be nullptr (unrar.so missing): every operation then fails with an open error.
    explicit CUnrar(const UnrarLibrary* library) : library_(library) {}

    static double LongToUnsigned(std::int32_t value);

    bool ListRarFiles(const QString& strRarFile, QStringList& arrstrFilenames, const QString& strPassword);
    bool TestRarFiles(const QString& strRarFile, const QString& strPassword);
    bool ExtractRarFiles(const QString& strRarFile, const QString& strDestPath, const QString& strPassword);

    std::int16_t intProgressSteps() const { return intProgressSteps_; }
    void setIntProgressSteps(std::int16_t steps) { intProgressSteps_ = steps; }
    const QString& strLastErrorMsg() const { return strLastErrorMsg_; }

    // Asks the running operation to stop at the next data block (the library then fails the file).
    void requestStop() { stopRequested_ = true; }

    // Events, in declaration order; every argument by reference so that a handler can answer.
    using ErrorEvent = std::function<void(std::int32_t& lngErrorNo, QString& strErrorMsg, QString& strFilename)>;
    ErrorEvent OpenError;
    ErrorEvent ProcessError;
    ErrorEvent CommentError;
    std::function<void(QString& strFilename, QString& strComment)> CommentFound;
    std::function<void(QString& strFilename, double& dblFileSize, QDateTime& datFileTime, std::int16_t& intMajorVer,
                       std::int16_t& intMinorVer, std::int32_t& lngPackingMethod, std::int32_t& lngFileAttr)>
        ProcessingFile;
    std::function<void(QString& strFilename, bool& blnContinue)> NextVolumne;
    std::function<void(QString& strFilename, QString& strNewFilename)> MissingFile;
    std::function<void(QString& strNewPassword)> MissingPassword;
    std::function<void(double& dblFileSize, double& dblExtracted)> Progress;

private:
    friend int UnrarCallback(unsigned int msg, LPARAM UserData, LPARAM P1, LPARAM P2);
    enum Mode { kExtract = 0, kTest = 1, kList = 2 };

    bool RarProcess(const QString& strRarFile, int mode, QStringList* arrstrFilenames, const QString& strDestPath,
                    const QString& strPassword);
    void* openArchive(const QString& strRarFile, int mode, const QString& strPassword);
    bool processEntries(void* handle, int mode, QStringList* arrstrFilenames, QByteArray& destination,
                        const QString& strRarFile);
    void announceFile(const RARHeaderDataEx& header, const QString& fileName);
    void raise(const ErrorEvent& event, int code, const QString& text, const QString& file);
    void reportOpenError(int code, const QString& file);
    void reportCommentError(int code, const QString& file);
    void reportProcessError(int code, const QString& file);

    const UnrarLibrary* library_;
    std::int16_t intProgressSteps_ = 4;
    QString strLastErrorMsg_;
    bool passwordGiven_ = false;
    double fileSize_ = 0;
    double extracted_ = 0;
    std::int16_t lastStep_ = 0;
    bool stopRequested_ = false;
};

} // namespace kestrom
