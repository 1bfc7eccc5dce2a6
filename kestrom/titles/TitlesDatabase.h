#pragma once
#include <QString>
#include <QStringList>

namespace kestrom {

// The community's titles database: its address, to which the language code is appended, and
// the languages it offers. The settings keep both; these are the values of a fresh start.
inline const QString kDefaultTitlesDatabaseUrl = QStringLiteral("https://www.gametdb.com/wiitdb.txt?LANG=");
inline const QString kDefaultTitlesDatabaseLanguage = QStringLiteral("EN");
inline const QStringList kTitlesDatabaseLanguages = {
    QStringLiteral("EN"), QStringLiteral("DE"), QStringLiteral("FR"), QStringLiteral("ES"),
    QStringLiteral("IT"), QStringLiteral("NL"), QStringLiteral("PT"), QStringLiteral("RU"),
    QStringLiteral("JA"), QStringLiteral("KO"), QStringLiteral("ZHCN"), QStringLiteral("ZHTW")};

} // namespace kestrom
