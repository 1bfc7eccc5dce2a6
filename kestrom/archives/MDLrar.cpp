/*
 * Answers the UnRAR library's callbacks for the CUnrar object passed as user data and turns them
 * into that object's events. Progress, stop and password state is shared with CUnrar, and names
 * and passwords go back through the library's own buffers. A return of -1 tells the library to
 * stop.
 */
#include "kestrom/archives/MDLrar.h"

#include "kestrom/archives/CUnrar.h"
#include "kestrom/core/EventPump.h"

#include <QByteArray>
#include <QDateTime>

#include <cmath>
#include <cstring>

namespace kestrom {

double size64(std::uint32_t high, std::uint32_t low)
{
    return static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
}

QString textAt(const char* address)
{
    return address == nullptr ? QString() : QString::fromUtf8(address);
}

void copyToBuffer(const QString& text, char* buffer, std::size_t size)
{
    // Size 0 must leave here, because size - 1 would wrap round to a huge length.
    if (buffer == nullptr || size == 0)
        return;
    QByteArray bytes = text.toUtf8();
    const std::size_t n = std::min(size - 1, static_cast<std::size_t>(bytes.size()));
    std::memcpy(buffer, bytes.constData(), n);
    buffer[n] = '\0';
    // The text may be a password, so the temporary copy is wiped.
    bytes.fill('\0');
}

int UnrarCallback(unsigned int msg, LPARAM UserData, LPARAM P1, LPARAM P2)
{
    // Runs waiting events first, so that a stop requested by one of them is seen in this same
    // call.
    pumpEvents();
    auto* unrar = reinterpret_cast<CUnrar*>(UserData);
    if (unrar == nullptr)
        return 0;
    switch (msg) {
    case UCM_CHANGEVOLUME: {
        QString name = textAt(reinterpret_cast<const char*>(P1));
        if (P2 == RAR_VOL_ASK) {
            QString answer;
            if (unrar->MissingFile)
                unrar->MissingFile(name, answer);
            if (answer.isEmpty())
                return -1;
            copyToBuffer(answer, reinterpret_cast<char*>(P1), 1024);
            return 1;
        }
        if (P2 == RAR_VOL_NOTIFY) {
            bool goOn = true;
            if (unrar->NextVolumne)
                unrar->NextVolumne(name, goOn);
            return goOn ? 1 : -1;
        }
        return 0;
    }
    case UCM_PROCESSDATA: {
        if (unrar->stopRequested_)
            return -1;
        unrar->extracted_ += static_cast<double>(P2);
        if (unrar->fileSize_ != 0) {
            const double percent = std::nearbyint(unrar->extracted_ / unrar->fileSize_ * 100.0);
            // With steps of 4, the first report comes above 4 percent and the next above 8. The
            // mark moves one step per report, so after a large block the following blocks catch
            // up.
            if (unrar->lastStep_ + unrar->intProgressSteps_ < percent) {
                double size = unrar->fileSize_;
                double done = unrar->extracted_;
                if (unrar->Progress)
                    unrar->Progress(size, done);
                unrar->lastStep_ = static_cast<std::int16_t>(unrar->lastStep_ + unrar->intProgressSteps_);
            }
        }
        return 1;
    }
    case UCM_NEEDPASSWORD: {
        // From here on, reportProcessError words a CRC error as a possible wrong password.
        unrar->passwordGiven_ = true;
        QString answer;
        if (unrar->MissingPassword)
            unrar->MissingPassword(answer);
        // A password that cannot match, so that the library fails the first encrypted file.
        if (answer.isEmpty())
            answer = QStringLiteral("CUnrar") + QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        copyToBuffer(answer, reinterpret_cast<char*>(P1), static_cast<std::size_t>(P2));
        answer.fill(QChar(0));
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace kestrom
