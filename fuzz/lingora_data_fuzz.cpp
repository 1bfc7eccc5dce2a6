// Lingora's data file (LngPakDat.dat) as Lingora reads it at start: scrambled lines, then the
// sections of controls (command buttons, option buttons, labels, menus with their nesting) and
// the message groups. The input is read two ways: as the scrambled file, from disk, and as its
// lines already unscrambled (UTF-8, CR LF, LF or CR between lines), so that mutations reach
// the sections directly. Lines that can be scrambled again read back to the same controls and
// messages.
#include "fuzz/FuzzSupport.h"
#include "lingora/DataFile.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

constexpr std::size_t kMaxInput = 256u << 10;

void useData(const lingora::EditorData& data)
{
    for (const lingora::ControlEntry& entry : data.ControlEntries) (void)lingora::trimBlanks(entry.Caption);
    for (const lingora::MessageGroup& group : data.MessageGroups) {
        if (group.Texts.size() != group.DefaultLines.size()) __builtin_trap();
        for (qsizetype i = 0; i < group.DefaultLines.size(); ++i) (void)lingora::initialText(group.DefaultLines[i], i == 0);
    }
    (void)lingora::olderDataFileNote(data, QStringLiteral("LngPakDat.dat"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    fuzz::ensureQtApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const std::string path = fuzz::privateFolder() + "/LngPakDat.dat";
    fuzz::writeWholeFile(path, data, size);
    QString error;
    if (auto read = lingora::readDataFile(QString::fromStdString(path), &error)) useData(*read);

    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const lingora::EditorData plain = lingora::parseDataLines(lines);
    useData(plain);

    // A line that starts with a byte-order mark loses it on reading (as every text file does).
    const bool markAtStart =
        std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QChar(0xFEFF)); });
    if (auto scrambled = markAtStart ? std::nullopt : lingora::scrambleDataFile(lines, &error)) {
        const lingora::EditorData again = lingora::parseDataFile(*scrambled);
        if (again.ControlEntries.size() != plain.ControlEntries.size() ||
            again.DefaultMessageLines != plain.DefaultMessageLines)
            __builtin_trap();
    }
    return 0;
}
