#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kestrom::test {

// A WBFS image file made and filled by wwt (the reference WBFS tool), in its own temporary
// folder, for tests that read and write real partitions.
class WbfsImage {
public:
    // Formats a sparse image of the given size; extra arguments go to "wwt FORMAT" (e.g. --wss).
    // Check valid() afterwards.
    explicit WbfsImage(const QString& size = QStringLiteral("2G"), const QStringList& formatArgs = {});

    bool valid() const { return valid_; }
    const QString& path() const { return path_; }
    QString folder() const { return dir_.path(); }

    // Adds a synthetic disc (ID at 0, Wii magic at 0x18, title at 0x20) with "wwt ADD --raw".
    bool addDisc(const QString& id, const QByteArray& title);
    bool removeDisc(const QString& id);

    // "wwt LIST" output (ID and title per line).
    QString list() const;
    // The title wwt shows for the ID, or empty text when the ID is not listed.
    QString titleOf(const QString& id) const;

    QByteArray readBytes(qint64 offset, qint64 length) const;
    bool writeBytes(qint64 offset, const QByteArray& data);
    QByteArray sector(qint64 n) const { return readBytes(n * 512, 512); }

    // The metadata area every rename could touch (the first 4 MiB), to prove nothing changed.
    QByteArray metadata() const { return readBytes(0, 4 << 20); }

private:
    QTemporaryDir dir_;
    QString path_;
    bool valid_ = false;
    int discs_ = 0;
};

// Runs a program and returns its exit code (-1 when it could not run); output gets stdout.
int runProgram(const QString& program, const QStringList& args, QString* output = nullptr);

} // namespace kestrom::test
