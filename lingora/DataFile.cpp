/*
 * Turns the built-in English captions and messages into the lines of a language data file, and
 * those lines into scrambled bytes. makeDataFileLines writes the four control sections, checks the
 * menu tree and adds the message boxes; the first text that could not be read back stops it with a
 * reason. Its lines then go to scrambleDataFile, which encrypts them one by one. Signs such as
 * "*", "^", "#" and the empty line have a meaning in the format, so most checks keep texts from
 * being mistaken for them.
 */
#include "lingora/DataFile.h"

#include "common/EnglishTexts.h"
#include "common/LanguagePack.h"
#include "common/TextOperations.h"
#include "lingora/DataFileLayout.h"



namespace lingora {
namespace {

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

// Compares the characters, not the pointers, since the names come from two separate tables. Null
// means the menu is not in the tree.
const MenuLevel* findMenuLevel(const char* control)
{
    for (const MenuLevel& m : kMenuLevels) {
        if (QByteArrayView(m.control) == QByteArrayView(control)) return &m;
    }
    return nullptr;
}

// Null means the message has no program part, and appendMessageLine then adds no "#".
const char* programPart(int message)
{
    for (const ProgramPart& part : kProgramParts) {
        if (part.message == message) return part.value;
    }
    return nullptr;
}

// The lines of one caption's record in its section; false (why set) when the caption cannot
// stand there. An empty line would end the section, so a listed caption is never empty.
bool appendCaptionRecord(QStringList& lines, const common::BuiltInCaption& c, QString* why)
{
    auto fail = [why](const QString& text) {
        *why = text;
        return false;
    };
    const QString name = fromUtf8(c.control);
    const QString caption = fromUtf8(c.caption);
    if (name.isEmpty()) return fail(QStringLiteral("A control has no name."));
    switch (c.kind) {
    case common::CaptionKind::CommandButton:
        if (caption.isEmpty()) return fail(QStringLiteral("Button %1 has no caption.").arg(name));
        lines << name << caption << QString::number(c.height) << QString::number(c.width);
        return true;
    case common::CaptionKind::OptionButton:
        if (caption.isEmpty() || c.index < 0)
            return fail(QStringLiteral("Option %1 needs a caption and an element.").arg(name));
        lines << name << caption << QString::number(c.height) << QString::number(c.index)
              << QString::number(c.width);
        return true;
    case common::CaptionKind::Label:
        lines << name;
        if (!caption.isEmpty()) {
            // A label without caption goes straight on to its height line, so a caption such as "H
            // 17" would be taken for that line.
            if (caption.startsWith(QLatin1String("H ")))
                return fail(QStringLiteral("Label %1 reads as a label without caption.").arg(name));
            lines << caption;
        }
        lines << QStringLiteral("H %1").arg(c.height) << QStringLiteral("W %1").arg(c.width);
        return true;
    case common::CaptionKind::Menu: {
        // The indentation is the menu level, so the caption itself has no outer blanks.
        if (caption.isEmpty() || caption != trimBlanks(caption))
            return fail(QStringLiteral("Menu %1 needs a caption without outer blanks.").arg(name));
        const MenuLevel* level = findMenuLevel(c.control);
        if (!level) return fail(QStringLiteral("Menu %1 has no place in the menu tree.").arg(name));
        // Two blanks stand for each level, so a menu at level 2 is written with four in front.
        lines << name << QString(2 * level->level, QLatin1Char(' ')) + caption;
        return true;
    }
    }
    return fail(QStringLiteral("Control %1 is of no known kind.").arg(name));
}

// The four control sections, each under its header and ended by an empty line.
bool appendControlSections(QStringList& lines, QString* why)
{
    const struct {
        common::CaptionKind kind;
        const char* header;
    } sections[] = {
        {common::CaptionKind::CommandButton, kCommandButtonsHeader},
        {common::CaptionKind::OptionButton, kOptionButtonsHeader},
        {common::CaptionKind::Label, kLabelsHeader},
        {common::CaptionKind::Menu, kMenusHeader},
    };
    std::size_t menusSeen = 0;
    for (const auto& section : sections) {
        lines.append(QString::fromLatin1(section.header));
        for (const common::BuiltInCaption& c : common::kBuiltInCaptions) {
            if (c.kind != section.kind) continue;
            if (!appendCaptionRecord(lines, c, why)) return false;
            if (c.kind == common::CaptionKind::Menu) ++menusSeen;
        }
        lines.append(QString());
    }
    // appendCaptionRecord already refuses a captioned menu that the tree lacks; the count catches
    // the reverse, a tree entry without a caption.
    if (menusSeen != kMenuLevels.size()) {
        *why = QStringLiteral("The menu tree lists menus that are not captioned.");
        return false;
    }
    return true;
}

// The menus follow the tree: each step goes at most one level deeper.
bool checkMenuTree(QString* why)
{
    // Starting at -1 forces the first menu to the top level. Levels 0, 1, 2, 0 pass, since going
    // back up is free, but 0, 2 fails.
    int previousLevel = -1;
    for (const MenuLevel& m : kMenuLevels) {
        if (m.level > previousLevel + 1) {
            *why = QStringLiteral("Menu %1 is more than one level below the one before.").arg(fromUtf8(m.control));
            return false;
        }
        previousLevel = m.level;
    }
    return true;
}

// The data-file line of message n, the k-th line of its box (0: the title).
bool appendMessageLine(QStringList& lines, int n, int k, QString* why)
{
    const QString english = fromUtf8(common::kEnglishMessages[static_cast<std::size_t>(n)]);
    QString line = english;
    if (const char* part = programPart(n)) line += QLatin1Char('#') + fromUtf8(part);
    if (k == 0 && line.isEmpty()) line = QString::fromLatin1(kNoTitle);
    if (line.isEmpty() || line == QLatin1String("*") || line == QLatin1String("^")) {
        *why = QStringLiteral("Message %1 cannot stand as a line of a box.").arg(n);
        return false;
    }
    // Reads the line back with initialText, so a text that the format would alter is refused here
    // and does not reach the file.
    if (initialText(line, k == 0) != english) {
        *why = QStringLiteral("Message %1 does not read back as written.").arg(n);
        return false;
    }
    lines.append(line);
    return true;
}

// The strings section: every box of the message table, each ended by "*", then "^".
bool appendStrings(QStringList& lines, QString* why)
{
    lines.append(QString::fromLatin1(kStringsHeader));
    // The next message number still to be covered. The title is not in lineCount, so a box with
    // first 0 and lineCount 2 takes messages 0 to 2 and the next must start at 3; gaps and
    // overlaps both fail.
    int expected = 0;
    for (const MessageBox& box : kMessageBoxes) {
        if (box.first != expected || box.lineCount < 0 || box.lineCount > 3) {
            *why = QStringLiteral("The message boxes do not cover message %1 once.").arg(expected);
            return false;
        }
        for (int k = 0; k <= box.lineCount; ++k) {
            const int n = box.first + k;
            // Checked before appendMessageLine, which uses n as an index into the message table
            // without a check of its own.
            if (n >= static_cast<int>(common::kMessageCount)) {
                *why = QStringLiteral("Message box %1 runs past the last message.").arg(box.first);
                return false;
            }
            if (!appendMessageLine(lines, n, k, why)) return false;
        }
        lines.append(QStringLiteral("*"));
        expected = box.first + box.lineCount + 1;
    }
    // Catches messages left over after the last box, which the loop cannot notice.
    if (expected != static_cast<int>(common::kMessageCount)) {
        *why = QStringLiteral("The message boxes end at message %1.").arg(expected);
        return false;
    }
    lines.append(QStringLiteral("^"));
    return true;
}

} // namespace

// Removes only the space character, unlike QString::trimmed, which also takes tabs and line ends.
// A text of blanks alone becomes empty.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' ')) ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' ')) --end;
    return text.mid(begin, end - begin);
}

// The placeholder counts only in a title; in any other line the same characters are ordinary text.
QString initialText(const QString& defaultLine, bool isTitle)
{
    if (isTitle && defaultLine == QLatin1String(kNoTitle)) return QString();
    return common::ReplaceText(common::CutBefore(defaultLine, QStringLiteral("#")),
                               QStringLiteral("#"), QString(), 1, -1);
}

// On failure the lines made so far are dropped and an empty list is returned; on success error is
// cleared, so an old message does not linger.
QStringList makeDataFileLines(QString* error)
{
    QStringList lines;
    QString why;
    if (!appendControlSections(lines, &why) || !checkMenuTree(&why) || !appendStrings(lines, &why)) {
        if (error) *error = why;
        return QStringList();
    }
    if (error) error->clear();
    return lines;
}

// One line that cannot be encrypted gives up the whole file. Empty lines are encrypted too, as
// they end the sections, and the last line also gets its line end. An empty list gives an empty
// array, not nullopt, so a failure of makeDataFileLines must be noticed before this call.
std::optional<QByteArray> scrambleDataFile(const QStringList& lines, QString* error)
{
    QByteArray out;
    for (const QString& line : lines) {
        const auto scrambled = common::Encrypt(line);
        if (!scrambled) {
            if (error) *error = QStringLiteral("The line \"%1\" cannot be scrambled.").arg(line);
            return std::nullopt;
        }
        out += *scrambled + QByteArrayLiteral("\r\n");
    }
    return out;
}

} // namespace lingora
