#include "kestrom/core/SettingsFile.h"

#include "common/SmallFiles.h"
#include "common/TextCodec.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <limits>
#include <vector>

namespace kestrom {
namespace {

// A settings file is a few kilobytes; anything past this is not read at all.
constexpr qint64 kMaxSettingsBytes = 4 * 1024 * 1024;

// Lines end in CR LF, a lone LF or a lone CR, as the design's line input reads them.
std::vector<QByteArrayView> splitLines(QByteArrayView content, std::size_t maxLines)
{
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    const qsizetype n = content.size();
    while (start < n && lines.size() < maxLines) {
        qsizetype end = start;
        while (end < n && content[end] != '\r' && content[end] != '\n')
            ++end;
        lines.push_back(content.sliced(start, end - start));
        if (end < n && content[end] == '\r' && end + 1 < n && content[end + 1] == '\n')
            start = end + 2;
        else
            start = end + 1;
    }
    return lines;
}

// The value part of a line: the text before the first " / ", the whole line when there is none.
QString valueText(const QString& line)
{
    const qsizetype cut = line.indexOf(QStringLiteral(" / "));
    return cut < 0 ? line : line.left(cut);
}

std::optional<bool> flagValue(const QString& line)
{
    if (line.isEmpty() || !line.at(0).isDigit() || line.at(0).unicode() > 127)
        return std::nullopt;
    return line.at(0) != QLatin1Char('0');
}

// A relative path is taken from the application folder. A path written with a trailing "/" (a
// folder such as the ISO directory) keeps it.
QString pathValue(const QString& line, const QString& appFolder)
{
    QString value = valueText(line);
    if (value.isEmpty() || QDir::isAbsolutePath(value) || appFolder.isEmpty())
        return value;
    QString path = QDir::cleanPath(appFolder + value);
    if (value.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

// The ISO directory always ends in "/", as everything that appends file names to it expects.
QString folderValue(const QString& line, const QString& appFolder)
{
    QString path = pathValue(line, appFolder);
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

QString relativeForFile(const QString& appFolder, const QString& path)
{
    if (path.isEmpty())
        return path;
    const std::string rel = platform::relativePath(appFolder.toStdString(), path.toStdString());
    return QString::fromStdString(rel);
}

} // namespace

std::optional<int> settingsNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    double value = 0;
    bool any = false;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        value = value * 10 + (text[i].unicode() - '0');
        any = true;
        ++i;
        if (value > 1e12)
            return std::nullopt;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        double scale = 0.1;
        while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
            value += scale * (text[i].unicode() - '0');
            scale /= 10;
            any = true;
            ++i;
        }
    }
    if (!any)
        return 0;
    if (negative)
        value = -value;
    const double rounded = std::nearbyint(value);  // the default rounding mode: half to even
    if (rounded < static_cast<double>(std::numeric_limits<int>::min())
        || rounded > static_cast<double>(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(rounded);
}

int readSettings(QByteArrayView content, const QString& appFolder, SettingsValues& v)
{
    const auto raw = splitLines(content, kSettingsLineCount);
    int taken = 0;
    for (const QByteArrayView bytes : raw) {
        const QString line = common::decodeTextFile(bytes);
        const int lineNo = taken + 1;
        bool ok = true;
        auto flag = [&](bool& target) {
            const auto f = flagValue(line);
            if (f)
                target = *f;
            else
                ok = false;
        };
        auto number = [&](int& target, int lowest, int highest) {
            const auto n = settingsNumber(valueText(line));
            if (n && *n >= lowest && *n <= highest)
                target = *n;
            else
                ok = false;
        };
        constexpr int anyLow = std::numeric_limits<int>::min();
        constexpr int anyHigh = std::numeric_limits<int>::max();
        switch (lineNo) {
        case 1: flag(v.storeRarPasswords); break;
        case 2: flag(v.askRarPasswords); break;
        case 3: flag(v.rarEnabled); break;
        case 4: flag(v.useTitlesTxt); break;
        case 5: v.titlesPath = pathValue(line, appFolder); break;
        case 6: flag(v.includeSubdirs); break;
        case 7: flag(v.addOnlyGamePartition); break;
        case 8: flag(v.hideFileNames); break;
        case 9: flag(v.onlyNewGames); break;
        case 10: number(v.driveSort, 0, 1); break;
        case 11: number(v.isoSort, 0, 2); break;
        case 12: number(v.coverWidth, anyLow, anyHigh); break;
        case 13: number(v.coverHeight, anyLow, anyHigh); break;
        case 14: flag(v.discArt); break;
        case 15: v.coverDirectory = pathValue(line, appFolder); break;
        case 16:
            flag(v.showCovers);
            if (ok)
                v.coverTimerRunning = v.showCovers;
            break;
        case 17: v.isoDir = folderValue(line, appFolder); break;
        case 18: v.discArtDirectory = pathValue(line, appFolder); break;
        case 19:
            flag(v.fixedPosition);
            if (ok && v.fixedPosition)
                v.coverTimerRunning = false;
            break;
        case 20: v.burnApplication = pathValue(line, appFolder); break;
        case 21: flag(v.cover3d); break;
        case 22: v.channelDirectory = pathValue(line, appFolder); break;
        case 23: v.cover3dDirectory = pathValue(line, appFolder); break;
        case 24: flag(v.overwriteCovers); break;
        case 25: flag(v.holdNoPictureCovers); break;
        case 26: v.languageFile = valueText(line); break;
        case 27: flag(v.cover3d); break;
        case 28: flag(v.normalCover); break;
        // An empty value on lines 29 and 30 means "not set": the default stays.
        case 29:
            if (!valueText(line).trimmed().isEmpty())
                number(v.coverUrlProfile, 0, 1);
            break;
        case 30: {
            const QString base = normalizedServerBase(valueText(line));
            if (!base.isEmpty())
                v.coverServerBase = base;
            else if (!valueText(line).trimmed().isEmpty())
                ok = false;
            break;
        }
        case 31: v.titlesDatabaseUrl = valueText(line); break;
        case 32:
            if (kTitlesDatabaseLanguages.contains(valueText(line)))
                v.titlesDatabaseLanguage = valueText(line);
            else
                ok = false;
            break;
        default: ok = false; break;
        }
        if (!ok)
            break;
        ++taken;
    }
    return taken;
}

std::optional<int> readSettingsFile(const QString& path, const QString& appFolder,
                                    SettingsValues& values)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::nullopt;
    // Present but unreadable, not a plain file (a pipe would never end) or absurdly large: like
    // a file whose first line is bad.
    const auto content = common::readSmallFile(path, kMaxSettingsBytes);
    if (!content)
        return 0;
    return readSettings(*content, appFolder, values);
}

QByteArray formatSettings(const SettingsValues& v, const QString& appFolder)
{
    QString out;
    auto line = [&out](const QString& value, const char* comment) {
        out += value;
        out += QLatin1String(" / ");
        out += QLatin1String(comment);
        out += QLatin1String("\r\n");
    };
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    auto path = [&appFolder](const QString& p) { return relativeForFile(appFolder, p); };
    const QString isoSortText = v.isoSort == 2   ? QStringLiteral("2")
                                : v.isoSort == 0 ? QStringLiteral("0")
                                                 : QStringLiteral("1");

    line(flag(v.storeRarPasswords), "Store Rar Passwords");
    line(flag(v.askRarPasswords), "Store Ask for Passwords");
    line(flag(v.rarEnabled), "Use RAR");
    line(flag(v.useTitlesTxt), "Use Titles.txt");
    line(path(v.titlesPath), "Titles.txt file");
    line(flag(v.includeSubdirs), "Include Subdirectorys while scanning");
    line(flag(v.addOnlyGamePartition), "Add only Gamepartition");
    line(flag(v.hideFileNames), "Hide filenames in ISO List");
    line(flag(v.onlyNewGames), "Show only new Games");
    line(v.driveSort == 0 ? QStringLiteral("0") : QStringLiteral("1"),
         "Sortorder USB (0=GameName 1=Size)");
    line(isoSortText, "Sortorder ISO (0=FileName 1=Size 2=GameName)");
    line(QString::number(v.coverWidth), "Width for Covers (0=Standard = 160)");
    line(QString::number(v.coverHeight), "Height for Covers (0=Standard = 225)");
    line(flag(v.discArt), "Include DVD Covers");
    line(path(v.coverDirectory), "Cover Directory");
    line(flag(v.showCovers), "Show Covers");
    line(path(v.isoDir), "Iso Directory");
    line(path(v.discArtDirectory), "DVD Cover Directory (If empty then Cover Directory is used)");
    line(flag(v.fixedPosition), "Fixed Position for covers");
    line(path(v.burnApplication), "Application for ISO Burning");
    line(flag(v.cover3d), "3D Covers");
    line(path(v.channelDirectory), "Channel Directory");
    line(path(v.cover3dDirectory), "3D Cover Directory");
    line(flag(v.overwriteCovers), "Overwrite Old covers");
    line(flag(v.holdNoPictureCovers), "Hold NoPicture Covers used in next version");
    line(v.languageFile, "LanguageFile");
    line(flag(v.cover3d), "3D Covers");
    line(flag(v.normalCover), "Covers");
    line(QString::number(v.coverUrlProfile), "Cover server paths (0=download.php/resize/3d/discs 1=wii/type/region/ID6.png)");
    line(v.coverServerBase, "Cover server base address");
    line(v.titlesDatabaseUrl, "Titles database address (the language is appended)");
    line(v.titlesDatabaseLanguage, "Titles database language (EN DE FR ES IT NL PT RU JA KO ZHCN ZHTW)");
    return common::encodeTextFile(out);
}

common::WriteOutcome writeSettingsFile(const QString& path, const QByteArray& content, QString* why)
{
    return common::writeSmallFile(path, content, why);
}

QString normalizedServerBase(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    QString base = url.toString();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString burnMenuCaption(const QString& burnApplication)
{
    const qsizetype slash = burnApplication.lastIndexOf(QLatin1Char('/'));
    QString name = slash < 0 ? burnApplication : burnApplication.mid(slash + 1);
    // Windows program names end in a three-letter extension (".exe"); names without one stay whole.
    if (name.size() > 4 && name.at(name.size() - 4) == QLatin1Char('.'))
        name.chop(4);
    return QStringLiteral("Burn ISO with ") + name;
}

} // namespace kestrom
