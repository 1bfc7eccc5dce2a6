#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kestrom::test {

// A synthetic Wii disc for a test drive: the header carries the ID, the Wii magic and the
// title; dataMiB of random bytes from 1 MiB on make the game take more room on the drive.
struct TestDisc {
    QString id;
    QString title;
    int dataMiB = 0;
};

// A temporary application folder for a window under test: the real wbfs_win of this build tree
// linked in, WBFS image files made and filled by that tool, and Drives.txt attaching them.
class TestAppFolder {
public:
    TestAppFolder();

    bool isValid() const { return dir_.isValid(); }
    // The folder, ending in "/".
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + name; }

    // Copies the built wbfs_win into the folder (a copy, not a link: the tool resolves drive
    // letters through the Drives.txt beside its own program file); false when it is missing.
    bool copyRealTool();
    // Writes an executable shell script named wbfs_win in place of the real tool.
    bool writeFakeTool(const QByteArray& script);

    // A sparse image of sizeMiB, formatted by wbfs_win and filled with the discs in order.
    // Empty text on success, else what went wrong.
    QString makeWbfsImage(const QString& name, int sizeMiB, const std::vector<TestDisc>& discs);
    // A sparse file of sizeMiB that holds no WBFS partition.
    bool makePlainImage(const QString& name, int sizeMiB);
    // Appends "letter: path" to Drives.txt.
    bool attach(QChar letter, const QString& imageName);

private:
    QTemporaryDir dir_;
    QString path_;
};

// Runs a program without a shell; returns its joined output, or an error text when it failed
// (the exit code then is in ok=false).
QString runProgram(const QString& program, const QStringList& arguments, bool* ok);

// The built wbfs_win of this build tree.
QString builtTool();

} // namespace kestrom::test
