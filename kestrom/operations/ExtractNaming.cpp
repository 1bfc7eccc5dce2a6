#include "kestrom/operations/ExtractNaming.h"

#include "kestrom/isolist/IllegalChar.h"
#include "kestrom/isolist/ImageRename.h"

#include <QFileInfo>

namespace kestrom {

QString proposedExtractName(const QString& screenName, ExtractKind kind)
{
    const QString extension = kind == ExtractKind::Iso ? QStringLiteral(".iso") : QStringLiteral(".ciso");
    return SanitizeFileName(screenName.trimmed() + extension, QString(), false);
}

QString extractToolPath(const QString& chosenPath)
{
    QString path = chosenPath;
    return path.replace(QLatin1Char(' '), QLatin1Char('_'));
}

QString extractCommandWord(ExtractKind kind)
{
    return kind == ExtractKind::Iso ? QStringLiteral("extract") : QStringLiteral("extractciso");
}

QString extractFilter(ExtractKind kind)
{
    return kind == ExtractKind::Iso ? QStringLiteral("ISO|*.iso") : QStringLiteral("CISO|*.ciso");
}

QString extractDefaultExtension(ExtractKind kind)
{
    return kind == ExtractKind::Iso ? QStringLiteral("iso") : QStringLiteral("ciso");
}

ExtractOutcome finishExtract(const QString& toolOutput, const QString& toolPath,
                             const QString& chosenPath)
{
    if (toolOutput.contains(QLatin1String("unable to open disc file"))) return ExtractOutcome::WriteFailed;
    const QFileInfo written(toolPath);
    if (!written.exists() && !written.isSymLink()) return ExtractOutcome::NoImage;
    if (toolPath == chosenPath) return ExtractOutcome::Done;
    const QFileInfo target(chosenPath);
    if (target.exists() || target.isSymLink()) return ExtractOutcome::KeptToolName;
    return renameNoReplace(toolPath, chosenPath) ? ExtractOutcome::Done : ExtractOutcome::RenameFailed;
}

QString extractOutcomeNote(ExtractOutcome outcome, const QString& toolPath,
                           const QString& chosenPath)
{
    switch (outcome) {
    case ExtractOutcome::KeptToolName:
        return QStringLiteral("The image was saved as %1, because %2 exists already.")
            .arg(toolPath, chosenPath);
    case ExtractOutcome::RenameFailed:
        return QStringLiteral("The image was saved as %1; it could not be renamed to %2.")
            .arg(toolPath, chosenPath);
    case ExtractOutcome::WriteFailed:
    case ExtractOutcome::Done:
    case ExtractOutcome::NoImage:
        break;
    }
    return QString();
}

FormatQuestion formatQuestion(int driveListRows, bool removable)
{
    if (driveListRows >= 1) return FormatQuestion::NotEmpty;
    return removable ? FormatQuestion::None : FormatQuestion::NotRemovable;
}

QString formatRootText(const QString& selectedDrive)
{
    return selectedDrive.left(1).toUpper() + QStringLiteral(":\\");
}

} // namespace kestrom
