#include "kestrom/archives/ArchivePasswords.h"

#include "common/TextCodec.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kestrom {

QStringList passwordsFromFile(const QByteArray& bytes)
{
    const QString text = common::decodeTextFile(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // the line end of the last line
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

QString encodePasswordList(const QStringList& passwords)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(passwords)).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> decodePasswordList(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        list.append(value.toString());
    }
    return list;
}

void runPasswordTrial(const QStringList& passwords, const PasswordTrial& trial)
{
    trial.passwordOk = true;
    trial.attempt(QString());
    if (!trial.passwordOk) {
        for (const QString& password : passwords) {
            if (password.isEmpty())
                continue;
            trial.passwordOk = true;
            trial.attempt(password);
            if (trial.passwordOk)
                break;
        }
    }
    if (trial.pump)
        trial.pump();
    while (!trial.passwordOk && trial.askAllowed()) {
        const QString answer = trial.ask();
        if (answer.isEmpty())
            return;
        trial.passwordOk = true;
        trial.attempt(answer);
        if (trial.passwordOk) {
            trial.remember(answer);
            return;
        }
    }
}

} // namespace kestrom
