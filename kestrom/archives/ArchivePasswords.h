#pragma once
// The known archive passwords: the lines of Passwords.txt, the list's form in the protected
// store, and the password trial loop shared by the archive probe and the extraction.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrom {

// The key under which the list lies in the protected store.
inline constexpr const char* kPasswordStoreKey = "archive-passwords";

// The lines of Passwords.txt: each whole line (blanks included) is one password, an empty line an
// empty entry; lines end in CR LF (a lone LF is taken too). UTF-8, else Windows-1252.
QStringList passwordsFromFile(const QByteArray& bytes);

// The whole list, in its order, as the text kept in the protected store, and back (nullopt for
// a text that is not such a list).
QString encodePasswordList(const QStringList& passwords);
std::optional<QStringList> decodePasswordList(const QString& text);

// One archive's password trial. attempt(password) makes one attempt (an empty password: none);
// the attempt, and the handlers it triggers, clear passwordOk when the archive needs a password
// or rejects the one given.
struct PasswordTrial {
    bool& passwordOk;
    std::function<void(const QString& password)> attempt;
    std::function<void()> pump;
    std::function<bool()> askAllowed;              // "Ask for Password" ticked
    std::function<QString()> ask;                  // empty: the user gave up
    std::function<void(const QString& password)> remember;  // a typed password that worked
};

// Tries no password, then the known ones in order (empty entries skipped), then, while allowed,
// asks the user until one works or the user gives up.
void runPasswordTrial(const QStringList& passwords, const PasswordTrial& trial);

} // namespace kestrom
