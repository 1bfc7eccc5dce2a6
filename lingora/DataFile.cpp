#include "lingora/DataFile.h"

#include "common/EnglishTexts.h"
#include "common/LanguagePack.h"
#include "common/TextOperations.h"
#include "lingora/DataFileLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace lingora {
namespace {

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

const MenuLevel* findMenuLevel(const char* control)
{
    for (const MenuLevel& m : kMenuLevels) {
        if (QByteArrayView(m.control) == QByteArrayView(control)) return &m;
    }
    return nullptr;
}

const char* programPart(int message)
{
    for (const ProgramPart& part : kProgramParts) {
        if (part.message == message) return part.value;
    }
    return nullptr;
}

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
    const QStringList& lines_;
    qsizetype at_ = 0;
};

void readCommandButtons(LineCursor& in, EditorData& data)
{
    QString name, caption, height, width;
    while (in.recordLine(name) && in.recordLine(caption) && in.recordLine(height) &&
           in.recordLine(width)) {
        ControlEntry e;
        e.Kind = QString::fromLatin1(kKindCommandButton);
        e.Name = name;
        e.DefaultCaption = caption;
        e.Caption = caption;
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
        ControlEntry e;
        e.Kind = QString::fromLatin1(kKindOptionButton);
        e.Name = name;
        e.Index = index;
        e.DefaultCaption = caption;
        e.Caption = caption;
        e.Height = leadingNumber(height);
        e.Width = leadingNumber(width);
        data.ControlEntries.push_back(std::move(e));
    }
}

void readLabels(LineCursor& in, EditorData& data)
{
    QString name, second, height, width;
    while (in.recordLine(name) && in.recordLine(second)) {
        if (second.startsWith(QLatin1String("H "))) {
            // A label without a caption: its width line follows, and it is not listed.
            if (!in.recordLine(width)) break;
            continue;
        }
        if (!in.recordLine(height) || !in.recordLine(width)) break;
        ControlEntry e;
        e.Kind = QString::fromLatin1(kKindLabel);
        e.Name = name;
        e.DefaultCaption = second;
        e.Caption = second;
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
        const int depth = static_cast<int>(caption.size() - trimmed.size());
        const QString previous =
            data.ControlEntries.empty() ? QString() : data.ControlEntries.back().DefaultCaption;
        stepMenuPath(state, depth, previous);
        ControlEntry e;
        e.Kind = QString::fromLatin1(kKindMenu);
        e.Name = name;
        e.DefaultCaption = trimmed;
        e.Caption = trimmed;
        e.MenuPath = state.path;
        data.ControlEntries.push_back(std::move(e));
    }
}

void addGroup(EditorData& data, const QStringList& lines)
{
    if (lines.isEmpty()) return;
    MessageGroup group;
    group.DefaultLines = lines;
    for (qsizetype j = 0; j < lines.size(); ++j) group.Texts.append(initialText(lines[j], j == 0));
    data.DefaultMessageLines.append(lines);
    data.MessageGroups.push_back(std::move(group));
}

void readStrings(LineCursor& in, EditorData& data)
{
    QStringList group;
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

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' ')) ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' ')) --end;
    return text.mid(begin, end - begin);
}

QString initialText(const QString& defaultLine, bool isTitle)
{
    if (isTitle && defaultLine == QLatin1String(kNoTitle)) return QString();
    return common::ReplaceText(common::CutBefore(defaultLine, QStringLiteral("#")),
                               QStringLiteral("#"), QString(), 1, -1);
}

void stepMenuPath(MenuPathState& state, int depth, const QString& previousCaption)
{
    if (depth > state.depth) {
        state.path += previousCaption + QStringLiteral(" | ");
        state.depth += 2;
    } else if (depth < state.depth) {
        if (state.depth < 3) {
            state.path.clear();
        } else {
            QString shorter = state.path.left(state.path.size() - 1);
            state.path = common::CutBefore(shorter, QStringLiteral(" | ")) + QStringLiteral("| ");
        }
        state.depth -= 2;
    }
}

QStringList makeDataFileLines(QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return QStringList();
    };
    QStringList lines;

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
            const QString name = fromUtf8(c.control);
            const QString caption = fromUtf8(c.caption);
            if (name.isEmpty()) return fail(QStringLiteral("A control has no name."));
            // An empty line would end the section, so a listed caption is never empty.
            switch (section.kind) {
            case common::CaptionKind::CommandButton:
                if (caption.isEmpty()) return fail(QStringLiteral("Button %1 has no caption.").arg(name));
                lines << name << caption << QString::number(c.height) << QString::number(c.width);
                break;
            case common::CaptionKind::OptionButton:
                if (caption.isEmpty() || c.index < 0)
                    return fail(QStringLiteral("Option %1 needs a caption and an element.").arg(name));
                lines << name << caption << QString::number(c.height) << QString::number(c.index)
                      << QString::number(c.width);
                break;
            case common::CaptionKind::Label:
                lines << name;
                if (!caption.isEmpty()) {
                    if (caption.startsWith(QLatin1String("H ")))
                        return fail(QStringLiteral("Label %1 reads as a label without caption.").arg(name));
                    lines << caption;
                }
                lines << QStringLiteral("H %1").arg(c.height) << QStringLiteral("W %1").arg(c.width);
                break;
            case common::CaptionKind::Menu: {
                // The indentation is the menu level, so the caption itself has no outer blanks.
                if (caption.isEmpty() || caption != trimBlanks(caption))
                    return fail(QStringLiteral("Menu %1 needs a caption without outer blanks.").arg(name));
                const MenuLevel* level = findMenuLevel(c.control);
                if (!level) return fail(QStringLiteral("Menu %1 has no place in the menu tree.").arg(name));
                ++menusSeen;
                lines << name << QString(2 * level->level, QLatin1Char(' ')) + caption;
                break;
            }
            }
        }
        lines.append(QString());
    }
    if (menusSeen != kMenuLevels.size())
        return fail(QStringLiteral("The menu tree lists menus that are not captioned."));

    // The menus follow the tree: each step goes at most one level deeper.
    int previousLevel = -1;
    for (const MenuLevel& m : kMenuLevels) {
        if (m.level > previousLevel + 1)
            return fail(QStringLiteral("Menu %1 is more than one level below the one before.")
                            .arg(fromUtf8(m.control)));
        previousLevel = m.level;
    }

    lines.append(QString::fromLatin1(kStringsHeader));
    int expected = 0;
    for (const MessageBox& box : kMessageBoxes) {
        if (box.first != expected || box.lineCount < 0 || box.lineCount > 3)
            return fail(QStringLiteral("The message boxes do not cover message %1 once.").arg(expected));
        for (int k = 0; k <= box.lineCount; ++k) {
            const int n = box.first + k;
            if (n >= static_cast<int>(common::kMessageCount))
                return fail(QStringLiteral("Message box %1 runs past the last message.").arg(box.first));
            QString line = fromUtf8(common::kEnglishMessages[static_cast<std::size_t>(n)]);
            if (const char* part = programPart(n)) line += QLatin1Char('#') + fromUtf8(part);
            if (k == 0 && line.isEmpty()) line = QString::fromLatin1(kNoTitle);
            if (line.isEmpty() || line == QLatin1String("*") || line == QLatin1String("^"))
                return fail(QStringLiteral("Message %1 cannot stand as a line of a box.").arg(n));
            if (initialText(line, k == 0) != fromUtf8(common::kEnglishMessages[static_cast<std::size_t>(n)]))
                return fail(QStringLiteral("Message %1 does not read back as written.").arg(n));
            lines.append(line);
        }
        lines.append(QStringLiteral("*"));
        expected = box.first + box.lineCount + 1;
    }
    if (expected != static_cast<int>(common::kMessageCount))
        return fail(QStringLiteral("The message boxes end at message %1.").arg(expected));
    lines.append(QStringLiteral("^"));
    if (error) error->clear();
    return lines;
}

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

QString DataLineReader::ReadDataLine()
{
    const qsizetype n = contents_.size();
    qsizetype end = at_;
    while (end < n && contents_[end] != '\n' && contents_[end] != '\r') ++end;
    const QByteArray line = contents_.mid(at_, end - at_);
    if (end < n && contents_[end] == '\r' && end + 1 < n && contents_[end + 1] == '\n') ++end;
    at_ = end < n ? end + 1 : n;
    return common::Decrypt(line);
}

EditorData parseDataLines(const QStringList& lines)
{
    EditorData data;
    LineCursor in(lines);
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
    if (data.ControlEntries.empty())
        return fail(QStringLiteral("%1 lists no control to translate.").arg(path));
    if (error) error->clear();
    return data;
}

QString findDataFile(const QString& workingFolder, const QString& programFolder)
{
    for (const QString& folder : {workingFolder, programFolder}) {
        if (folder.isEmpty()) continue;
        const QString path = QDir(folder).filePath(QString::fromLatin1(kDataFileName));
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}

} // namespace lingora
