/*
 * Plays back scripted answers in place of dialogs, so that tests run without a user. The answer
 * methods append to script_; each question method fills an AskedPrompt and hands it to take, which
 * logs it in asked_ and removes the front answer if the kinds match. Problems never stop the run:
 * they collect in failures_ and the caller gets a closing answer. A test therefore scripts first,
 * runs the code, then checks that failures is empty and pending is zero.
 */
#include "common/ScriptedPrompts.h"

namespace common {

// Also used by QtPrompts::message to pick the escape button, so a change here alters the real
// boxes too.
MsgAnswer closeAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return MsgAnswer::Ok;
    case MsgButtons::YesNo: return MsgAnswer::No;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
    // Abort, Retry, Ignore has no Cancel button, so this value tells the caller that none of the
    // three was chosen.
    case MsgButtons::AbortRetryIgnore: return MsgAnswer::Cancel;
    }
    return MsgAnswer::Cancel;
}

// Has to agree with buttonsOf in QtPrompts.cpp; otherwise a script could give an answer that the
// real box does not have.
bool offersAnswer(MsgButtons buttons, MsgAnswer answer)
{
    switch (buttons) {
    case MsgButtons::Ok: return answer == MsgAnswer::Ok;
    case MsgButtons::OkCancel: return answer == MsgAnswer::Ok || answer == MsgAnswer::Cancel;
    case MsgButtons::YesNo: return answer == MsgAnswer::Yes || answer == MsgAnswer::No;
    case MsgButtons::YesNoCancel:
        return answer == MsgAnswer::Yes || answer == MsgAnswer::No || answer == MsgAnswer::Cancel;
    case MsgButtons::RetryCancel: return answer == MsgAnswer::Retry || answer == MsgAnswer::Cancel;
    case MsgButtons::AbortRetryIgnore:
        return answer == MsgAnswer::Abort || answer == MsgAnswer::Retry || answer == MsgAnswer::Ignore;
    }
    return false;
}

QString promptKindName(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Message: return QStringLiteral("message box");
    case PromptKind::Input: return QStringLiteral("input box");
    case PromptKind::Folder: return QStringLiteral("folder browser");
    case PromptKind::OpenFile: return QStringLiteral("open dialog");
    case PromptKind::SaveFile: return QStringLiteral("save dialog");
    case PromptKind::Choice: return QStringLiteral("chooser");
    }
    return QString();
}

// Returns the object itself so that calls can be chained, and the order of the chain is the order
// of the answers.
ScriptedPrompts& ScriptedPrompts::answerMessage(MsgAnswer answer)
{
    script_.push_back({PromptKind::Message, answer, QString()});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerInput(const QString& text)
{
    // Only message reads the button, so Ok is a mere filler here and in the methods below.
    // Scripting an empty text plays a cancelled dialog.
    script_.push_back({PromptKind::Input, MsgAnswer::Ok, text});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerFolder(const QString& folder)
{
    script_.push_back({PromptKind::Folder, MsgAnswer::Ok, folder});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerOpenFile(const QString& path)
{
    script_.push_back({PromptKind::OpenFile, MsgAnswer::Ok, path});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerSaveFile(const QString& path)
{
    script_.push_back({PromptKind::SaveFile, MsgAnswer::Ok, path});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::answerChoice(const QString& entry)
{
    script_.push_back({PromptKind::Choice, MsgAnswer::Ok, entry});
    return *this;
}

// Matches on kind alone; title and text are not checked, so a test that cares about them looks in
// asked. On a mismatch the answer stays at the front: if an input answer is next and a message box
// is asked, that is one failure, and a following input box still gets the answer.
const ScriptedPrompts::Answer* ScriptedPrompts::take(const AskedPrompt& question)
{
    // Logged before any check, so questions that fail are in asked too.
    asked_.push_back(question);
    // Filling all three places in one arg call keeps a "%2" inside a title from being replaced in
    // turn. Questions without a text end in "()".
    const QString what = QStringLiteral("%1 \"%2\" (%3)")
                             .arg(promptKindName(question.kind), question.title, question.text);
    if (script_.empty()) {
        failures_.append(QStringLiteral("unexpected %1: no answer left").arg(what));
        return nullptr;
    }
    if (script_.front().kind != question.kind) {
        failures_.append(QStringLiteral("unexpected %1: the next answer is for a %2")
                             .arg(what, promptKindName(script_.front().kind)));
        return nullptr;
    }
    // Copied out because pop_front destroys the element. The returned pointer refers to current_,
    // so its content holds only until the next successful take.
    current_ = script_.front();
    script_.pop_front();
    return &current_;
}

MsgAnswer ScriptedPrompts::message(const QString& text, const QString& title, MsgButtons buttons,
                                   MsgIcon icon, MsgAnswer defaultAnswer)
{
    AskedPrompt q;
    q.kind = PromptKind::Message;
    q.title = title;
    q.text = text;
    q.buttons = buttons;
    q.icon = icon;
    q.defaultAnswer = defaultAnswer;
    const Answer* a = take(q);
    if (!a) return closeAnswer(buttons);
    // The answer has already been taken from the script at this point, so a button that does not
    // fit is used up, unlike an answer of the wrong kind.
    if (!offersAnswer(buttons, a->button)) {
        failures_.append(QStringLiteral("message box \"%1\" (%2) does not offer the scripted answer")
                             .arg(title, text));
        return closeAnswer(buttons);
    }
    return a->button;
}

QString ScriptedPrompts::input(const QString& prompt, const QString& title, const QString& initial,
                               bool hidden)
{
    AskedPrompt q;
    q.kind = PromptKind::Input;
    q.title = title;
    q.text = prompt;
    q.initial = initial;
    q.hidden = hidden;
    const Answer* a = take(q);
    // No answer gives the same empty text as a cancelled box; only failures tells the two apart.
    return a ? a->text : QString();
}

QString ScriptedPrompts::browseForFolder(const QString& title)
{
    AskedPrompt q;
    q.kind = PromptKind::Folder;
    q.title = title;
    const Answer* a = take(q);
    return a ? a->text : QString();
}

QString ScriptedPrompts::openFile(const QString& title, const QString& initialFolder,
                                  const QString& filter, const QString& defaultExtension)
{
    AskedPrompt q;
    q.kind = PromptKind::OpenFile;
    q.title = title;
    q.folder = initialFolder;
    q.filter = filter;
    q.defaultExtension = defaultExtension;
    const Answer* a = take(q);
    // The scripted path is returned unchanged: no suffix is added and no file is looked for, so
    // the script must hold the full path.
    return a ? a->text : QString();
}

QString ScriptedPrompts::saveFile(const QString& title, const QString& initialFolder,
                                  const QString& fileName, const QString& filter,
                                  const QString& defaultExtension, bool promptOverwrite)
{
    AskedPrompt q;
    q.kind = PromptKind::SaveFile;
    q.title = title;
    q.folder = initialFolder;
    q.fileName = fileName;
    q.filter = filter;
    q.defaultExtension = defaultExtension;
    // Recorded only; no overwrite question is raised, whatever the value.
    q.promptOverwrite = promptOverwrite;
    const Answer* a = take(q);
    return a ? a->text : QString();
}

int ScriptedPrompts::chooseEntry(const QString& caption, const QString& okCaption,
                                 const QStringList& entries, int current)
{
    AskedPrompt q;
    q.kind = PromptKind::Choice;
    q.title = caption;
    q.text = okCaption;
    q.entries = entries;
    q.current = current;
    const Answer* a = take(q);
    // Finds the first entry that equals the text exactly, case included: "B" among "A", "B", "B"
    // gives 1. A text that is not offered gives -1 without recording a failure.
    return a ? static_cast<int>(entries.indexOf(a->text)) : -1;
}

} // namespace common
