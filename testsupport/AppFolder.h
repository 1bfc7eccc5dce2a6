#pragma once
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace testsupport {

// A synthetic Wii disc to put on a test drive (see writeDisc).
struct TestDisc {
    QString id;
    QString title;
    int dataMiB = 0;
};

// A temporary application folder for a window under test: the real wbfs_win of this build tree
// (or a fake script in its place), WBFS image files made and filled by that tool, and
// Drives.txt attaching them.
class AppFolder {
public:
    AppFolder();

    bool isValid() const { return dir_.isValid(); }
    // The folder, ending in "/".
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + name; }

    // Copies the built wbfs_win into the folder (a copy, not a link: the tool resolves drive
    // letters through the Drives.txt beside its own program file); false when it is missing.
    bool copyRealTool() const;
    // Copies the built unrar console program and unrar.so into the folder; false when missing.
    bool copyRealUnrar() const;
    // Writes an executable shell script named wbfs_win in place of the real tool.
    bool writeFakeTool(const QByteArray& script) const;

    // A sparse file of sizeMiB that holds no WBFS partition.
    bool makePlainImage(const QString& name, int sizeMiB) const;
    // A sparse image of sizeMiB formatted by the built tool and filled with the discs in order.
    // Empty text on success, else what went wrong.
    QString makeWbfsImage(const QString& name, int sizeMiB, const std::vector<TestDisc>& discs = {}) const;
    // Adds an image to a WBFS image file with the built tool; empty text on success.
    QString addToImage(const QString& name, const QString& discPath) const;
    // The IDs the built tool lists for a WBFS image file, in slot order.
    QStringList idsOn(const QString& name) const;

    // The real tool, a WBFS image of the discs (256 MiB) and Drives.txt attaching it as letter:
    // the usual drive of a window test. Empty text on success, else what went wrong.
    QString setUpDrive(QChar letter, const std::vector<TestDisc>& discs) const;

    // Appends "letter: path" to Drives.txt; image is a file of the folder or an absolute path.
    bool attach(QChar letter, const QString& image) const;

    // A sub-folder of the application folder, made when missing; ends in "/".
    QString folder(const QString& name) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

} // namespace testsupport
