/*
 * Shows each question as a modal Qt dialog and turns what the user did into the plain answers of
 * Prompts. Except for the folder browser, which is a single static Qt call, a method builds its
 * dialog on the stack under parent_, runs exec and reads the result before the dialog goes out of
 * scope, so nothing carries over between questions. Message boxes take their closing answer from
 * closeAnswer, as ScriptedPrompts does, so real and scripted boxes agree on it. File dialogs share
 * prepare and return paths with native separators.
 */
#include "common/QtPrompts.h"

#include "common/DialogFilter.h"
#include "common/ScriptedPrompts.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace common {
namespace {

// Pairs each answer with its Qt button, so that message can add the buttons and later translate
// the clicked one back. A new MsgButtons value needs a case here and in closeAnswer and
// offersAnswer.
std::vector<std::pair<MsgAnswer, QMessageBox::StandardButton>> buttonsOf(MsgButtons buttons)
{
    using B = QMessageBox::StandardButton;
    switch (buttons) {
    case MsgButtons::Ok: return {{MsgAnswer::Ok, B::Ok}};
    case MsgButtons::OkCancel: return {{MsgAnswer::Ok, B::Ok}, {MsgAnswer::Cancel, B::Cancel}};
    case MsgButtons::YesNo: return {{MsgAnswer::Yes, B::Yes}, {MsgAnswer::No, B::No}};
    case MsgButtons::YesNoCancel:
        return {{MsgAnswer::Yes, B::Yes}, {MsgAnswer::No, B::No}, {MsgAnswer::Cancel, B::Cancel}};
    case MsgButtons::RetryCancel: return {{MsgAnswer::Retry, B::Retry}, {MsgAnswer::Cancel, B::Cancel}};
    case MsgButtons::AbortRetryIgnore:
        return {{MsgAnswer::Abort, B::Abort}, {MsgAnswer::Retry, B::Retry}, {MsgAnswer::Ignore, B::Ignore}};
    }
    // Reached only by a value outside the enumeration; one Ok button keeps the box dismissible.
    return {{MsgAnswer::Ok, B::Ok}};
}

QMessageBox::Icon iconOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// Shared set-up of the open and save dialogs; an empty argument is not passed on.
void prepare(QFileDialog& dialog, const QString& title, const QString& folder, const QString& filter,
             const QString& defaultExtension)
{
    if (!title.isEmpty()) dialog.setWindowTitle(title);
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    // An empty filter gives an empty list, and the dialog then keeps its own default filter.
    const QStringList filters = qtNameFilters(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    const QString suffix = defaultSuffix(defaultExtension);
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    // Added to the flags the dialog already has, so hidden entries are listed as well as the usual
    // ones.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
}

} // namespace

MsgAnswer QtPrompts::message(const QString& text, const QString& title, MsgButtons buttons,
                             MsgIcon icon, MsgAnswer defaultAnswer)
{
    // Created without buttons because the loop below adds them and needs the pointer of each one.
    QMessageBox box(iconOf(icon), title, text, QMessageBox::NoButton, parent_);
    QAbstractButton* escape = nullptr;
    const MsgAnswer closed = closeAnswer(buttons);
    std::vector<std::pair<QAbstractButton*, MsgAnswer>> made;
    for (const auto& [answer, standard] : buttonsOf(buttons)) {
        QPushButton* b = box.addButton(standard);
        made.emplace_back(b, answer);
        // The button must already belong to the box when it is made the default. If defaultAnswer
        // is not among the buttons, no default is set here and the choice is left to Qt.
        if (answer == defaultAnswer) box.setDefaultButton(b);
        // For Abort, Retry, Ignore the closing answer is Cancel, which matches none of the
        // buttons, so escape stays null.
        if (answer == closed) escape = b;
    }
    // Escape and the close button answer what closing the box answers; a box without such a
    // button (Abort, Retry, Ignore) cannot be dismissed without a choice.
    if (escape) box.setEscapeButton(escape);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    // Compares pointers, not captions, so translated button texts do not matter.
    for (const auto& [b, answer] : made) {
        if (b == clicked) return answer;
    }
    // Covers a box that ended without one of its own buttons being clicked.
    return closed;
}

QString QtPrompts::input(const QString& prompt, const QString& title, const QString& initial,
                         bool hidden)
{
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setTextEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // Cancelling returns empty text even when initial was not empty; the offered text counts only
    // once accepted.
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.textValue();
}

QString QtPrompts::browseForFolder(const QString& title)
{
    QString folder = QFileDialog::getExistingDirectory(parent_, title, QString(),
                                                       QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return QString();
    // Separators are made native first because the loop below looks for QDir::separator().
    folder = QDir::toNativeSeparators(QDir::cleanPath(folder));
    while (folder.size() > 1 && folder.endsWith(QDir::separator())) folder.chop(1);
    return folder;
}

QString QtPrompts::openFile(const QString& title, const QString& initialFolder, const QString& filter,
                            const QString& defaultExtension)
{
    QFileDialog dialog(parent_);
    prepare(dialog, title, initialFolder, filter, defaultExtension);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Limits the choice to one file that exists, whereas saveFile uses AnyFile so that a new name
    // can be typed.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
}

QString QtPrompts::saveFile(const QString& title, const QString& initialFolder, const QString& fileName,
                            const QString& filter, const QString& defaultExtension,
                            bool promptOverwrite)
{
    QFileDialog dialog(parent_);
    prepare(dialog, title, initialFolder, filter, defaultExtension);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The Qt option is the negative of the parameter: promptOverwrite true clears it, and Qt then
    // asks before accepting an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !promptOverwrite);
    // Comes after prepare has set the folder, so that a bare name is taken relative to it.
    if (!fileName.isEmpty()) dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
}

int QtPrompts::chooseEntry(const QString& caption, const QString& okCaption,
                           const QStringList& entries, int current)
{
    // CustomizeWindowHint drops the default title bar controls, so the title and the close button
    // have to be requested explicitly.
    QDialog dialog(parent_, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("SelectDVD"));
    dialog.setWindowTitle(caption);
    auto* list = new QComboBox(&dialog);
    list->setObjectName(QStringLiteral("Drive1"));
    list->addItems(entries);
    // With three entries, 0 to 2 are taken and 3 becomes -1. This must follow addItems, because a
    // combo box that was empty selects its first entry when items arrive.
    list->setCurrentIndex(current >= 0 && current < entries.size() ? current : -1);
    list->setMinimumContentsLength(16);
    auto* ok = new QPushButton(okCaption, &dialog);
    ok->setObjectName(QStringLiteral("CmdOK"));
    ok->setDefault(true);
    // accept only ends exec here; its result is not looked at, so the button and the title bar's
    // close give the same answer.
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(list, 1);
    layout->addWidget(ok);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // However the window closes, the entry selected then is the answer.
    dialog.exec();
    // The list is a child of dialog and is destroyed with it, so the index is read while dialog is
    // still in scope.
    return list->currentIndex();
}

} // namespace common
