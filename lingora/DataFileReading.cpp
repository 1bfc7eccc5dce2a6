/*
 * Turns the scrambled data file into the lists the editor works on. The bytes are cut into lines
 * and unscrambled, then one cursor runs over those lines: a header hands it to the reader of that
 * section, which uses up its lines and hands it back. The readers append to the same EditorData,
 * so entries keep file order, and message lines are collected both per box and in one flat list.
 * Of the functions here, only readDataFile reports an error.
 */
#include "lingora/DataFile.h"

#include "common/EnglishTexts.h"
#include "common/LanguagePack.h"
#include "common/TextOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace lingora {
namespace {

// A number as the data file writes it: blanks skipped, an optional sign, digits as far as they
// go; no digits give 0. Values beyond 32 bits stop growing rather than overflow.
std::int32_t leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Checked after each digit, so value is at most 2147483647 before the next multiplication
        // and the 64-bit sum cannot overflow. The sign is applied last: a negative number that is
        // too large becomes -2147483647.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            value = std::numeric_limits<std::int32_t>::max();
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// Walks the unscrambled lines; an empty line ends a control section.
class LineCursor {
public:
    explicit LineCursor(const QStringList& lines) : lines_(lines) {}
    bool atEnd() const { return at_ >= lines_.size(); }
    // The next line of a record: false at the end of the file or at an empty line, which
    // ends the section (and is used up).
    bool recordLine(QString& line)
    {
        if (atEnd()) return false;
        line = lines_[at_++];
        return !line.isEmpty();
    }
    QString next() { return atEnd() ? QString() : lines_[at_++]; }

private:
    // Held by reference, so the list must outlive the cursor.
    const QStringList& lines_;
    qsizetype at_ = 0;
};

// A control entry as read, its caption still the English default.
ControlEntry entryOf(const char* kind, const QString& name, const QString& caption)
{
    ControlEntry e;
    e.Kind = QString::fromLatin1(kind);
    e.Name = name;
    e.DefaultCaption = caption;
    e.Caption = caption;
    return e;
}

void readCommandButtons(LineCursor& in, EditorData& data)
{
    QString name, caption, height, width;
    // The chain stops at the first missing or empty line, so a record is stored only when all four
    // lines were read; a half-read one is dropped and the section is over.
    while (in.recordLine(name) && in.recordLine(caption) && in.recordLine(height) &&
           in.recordLine(width)) {
        ControlEntry e = entryOf(kKindCommandButton, name, caption);
        e.Height = leadingNumber(height);
        e.Width = leadingNumber(width);
        data.ControlEntries.push_back(std::move(e));
    }
}

void readOptionButtons(LineCursor& in, EditorData& data)
{
    QString name, caption, height, index, width;
    while (in.recordLine(name) && in.recordLine(caption) && in.recordLine(height) &&
           in.recordLine(index) && in.recordLine(width)) {
        ControlEntry e = entryOf(kKindOptionButton, name, caption);
        e.Index = index;
        e.Height = leadingNumber(height);
        e.Width = leadingNumber(width);
        data.ControlEntries.push_back(std::move(e));
    }
}

void readLabels(LineCursor& in, EditorData& data)
{
    QString name, second, height, width;
    while (in.recordLine(name) && in.recordLine(second)) {
        // The second line decides the form of the record: "H 17" means one more line completes it,
        // other text is the caption and two more lines follow.
        if (second.startsWith(QLatin1String("H "))) {
            // A label without a caption: its width line follows, and it is not listed.
            if (!in.recordLine(width)) break;
            continue;
        }
        if (!in.recordLine(height) || !in.recordLine(width)) break;
        ControlEntry e = entryOf(kKindLabel, name, second);
        // mid(2) skips the two characters in front of the number, so "H 25" gives 25.
        e.Height = leadingNumber(height.mid(2));
        e.Width = leadingNumber(width.mid(2));
        data.ControlEntries.push_back(std::move(e));
    }
}

void readMenus(LineCursor& in, EditorData& data)
{
    MenuPathState state;
    QString name, caption;
    while (in.recordLine(name) && in.recordLine(caption)) {
        const QString trimmed = trimBlanks(caption);
        // Blanks on both sides count, so a caption with two blanks in front and none behind gives
        // 2.
        const int depth = static_cast<int>(caption.size() - trimmed.size());
        // Taken before the new entry is pushed, while back() is still the entry read before it;
        // that entry is the parent when the depth grows.
        const QString previous =
            data.ControlEntries.empty() ? QString() : data.ControlEntries.back().DefaultCaption;
        stepMenuPath(state, depth, previous);
        ControlEntry e = entryOf(kKindMenu, name, trimmed);
        e.MenuPath = state.path;
        data.ControlEntries.push_back(std::move(e));
    }
}

void addGroup(EditorData& data, const QStringList& lines)
{
    // The call after the loop in readStrings passes an empty list when the last group was closed
    // by its "*"; it must not become a box without lines.
    if (lines.isEmpty()) return;
    MessageGroup group;
    group.DefaultLines = lines;
    for (qsizetype j = 0; j < lines.size(); ++j) group.Texts.append(initialText(lines[j], j == 0));
    // Position i in this flat list is the message index, so a line left out here would shift all
    // later messages.
    data.DefaultMessageLines.append(lines);
    data.MessageGroups.push_back(std::move(group));
}

void readStrings(LineCursor& in, EditorData& data)
{
    QStringList group;
    // Reads with next() rather than recordLine(), because an empty line here is a message in its
    // place and does not end the section.
    while (!in.atEnd()) {
        const QString line = in.next();
        if (line == QLatin1String("^")) break;
        if (line == QLatin1String("*")) {
            addGroup(data, group);
            group.clear();
            continue;
        }
        group.append(line);
    }
    // A group the file cut short still holds messages in their places.
    addGroup(data, group);
}

} // namespace

// Moves by at most one level a call. For captions A, B and C with 0, 2 and 4 blanks the path
// becomes "", "A | " and "A | B | "; an entry of the same depth leaves it as it is.
void stepMenuPath(MenuPathState& state, int depth, const QString& previousCaption)
{
    if (depth > state.depth) {
        state.path += previousCaption + QStringLiteral(" | ");
        state.depth += 2;
    } else if (depth < state.depth) {
        // A depth of 2 is the first level below the menu bar, so going up from it leaves no
        // enclosing menu.
        if (state.depth < 3) {
            state.path.clear();
        } else {
            // Without its last blank the path no longer ends in a full " | " when it is passed on
            // to be cut.
            QString shorter = state.path.left(state.path.size() - 1);
            state.path = common::CutBefore(shorter, QStringLiteral(" | ")) + QStringLiteral("| ");
        }
        state.depth -= 2;
    }
}

QString DataLineReader::ReadDataLine()
{
    const qsizetype n = contents_.size();
    qsizetype end = at_;
    while (end < n && contents_[end] != '\n' && contents_[end] != '\r') ++end;
    // Cut out before end moves on, so the line end does not reach Decrypt. For "ab\r\ncd" end goes
    // from 2 to 3 and at_ becomes 4.
    const QByteArray line = contents_.mid(at_, end - at_);
    if (end < n && contents_[end] == '\r' && end + 1 < n && contents_[end + 1] == '\n') ++end;
    // A line end in the last bytes also brings at_ to n, so it does not produce an extra empty
    // line.
    at_ = end < n ? end + 1 : n;
    return common::Decrypt(line);
}

EditorData parseDataLines(const QStringList& lines)
{
    EditorData data;
    LineCursor in(lines);
    // Lines a section reader leaves behind, such as the rest of a record after an empty line, are
    // skipped here until the next header.
    while (!in.atEnd()) {
        const QString line = in.next();
        if (line == QLatin1String(kCommandButtonsHeader)) readCommandButtons(in, data);
        else if (line == QLatin1String(kOptionButtonsHeader)) readOptionButtons(in, data);
        else if (line == QLatin1String(kLabelsHeader)) readLabels(in, data);
        else if (line == QLatin1String(kMenusHeader)) readMenus(in, data);
        else if (line == QLatin1String(kStringsHeader)) readStrings(in, data);
    }
    return data;
}

EditorData parseDataFile(const QByteArray& contents)
{
    DataLineReader reader(contents);
    QStringList lines;
    while (!reader.atEnd()) lines.append(reader.ReadDataLine());
    return parseDataLines(lines);
}

std::optional<EditorData> readDataFile(const QString& path, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<EditorData> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!QFileInfo(path).isFile()) return fail(QStringLiteral("File not found: %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    EditorData data = parseDataFile(file.readAll());
    // Parsing accepts any contents, so a file of another kind shows itself here by yielding no
    // entries. Message boxes alone are not enough.
    if (data.ControlEntries.empty())
        return fail(QStringLiteral("%1 lists no control to translate.").arg(path));
    if (error) error->clear();
    return data;
}

QString olderDataFileNote(const EditorData& data, const QString& path)
{
    const auto described = static_cast<std::size_t>(data.DefaultMessageLines.size());
    // Lines are counted, not boxes, and the title places of untitled boxes count too.
    if (described >= common::kMessageCount) return QString();
    return QStringLiteral("%1 is older than this Lingora: it describes %2 of Kestrom's %3 messages. "
                          "The others cannot be edited with it; a loaded pack keeps them as they are. "
                          "Use the %4 that came with this Lingora to translate them all.")
        .arg(path)
        .arg(described)
        .arg(common::kMessageCount)
        .arg(QString::fromLatin1(kDataFileName));
}

QString findDataFile(const QString& workingFolder, const QString& programFolder)
{
    for (const QString& folder : {workingFolder, programFolder}) {
        // An empty folder would give a bare file name, which is looked up in the current
        // directory.
        if (folder.isEmpty()) continue;
        const QString path = QDir(folder).filePath(QString::fromLatin1(kDataFileName));
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}

} // namespace lingora
