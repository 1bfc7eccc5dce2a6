#pragma once
#include "common/Prompts.h"

#include <deque>
#include <vector>

namespace common {

enum class PromptKind { Message, Input, Folder, OpenFile, SaveFile, Choice };

// One question as it was asked. Fields that a kind of question does not have stay empty.
struct AskedPrompt {
    PromptKind kind = PromptKind::Message;
    QString title;
    QString text;             // message text, input prompt
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    MsgAnswer defaultAnswer = MsgAnswer::Ok;
    QString initial;          // input box: the text offered
    bool hidden = false;      // input box: masked entry
    QString folder;           // open/save: initial folder
    QString fileName;         // save: the name shown first
    QString filter;
    QString defaultExtension;
    bool promptOverwrite = false;
    QStringList entries;      // chooser: the entries offered (text holds the button caption)
    int current = -1;         // chooser: the entry shown selected at first
};

// Prompts for tests: answers the questions in the order they were scripted and records every
// question. A question that has no scripted answer, or whose answer is of another kind, is
// recorded as a failure (see failures()) and answered as if the user closed the dialog: the
// box's close answer, or empty text.
class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts& answerMessage(MsgAnswer answer);
    ScriptedPrompts& answerInput(const QString& text);
    ScriptedPrompts& answerFolder(const QString& folder);
    ScriptedPrompts& answerOpenFile(const QString& path);
    ScriptedPrompts& answerSaveFile(const QString& path);
    // The chooser closes with the entry of this text selected (none when it is not offered).
    ScriptedPrompts& answerChoice(const QString& entry);

    const std::vector<AskedPrompt>& asked() const { return asked_; }
    // Empty while every question was expected and answered with a fitting answer.
    const QStringList& failures() const { return failures_; }
    // Scripted answers not yet used.
    std::size_t pending() const { return script_.size(); }

    MsgAnswer message(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon,
                      MsgAnswer defaultAnswer) override;
    QString input(const QString& prompt, const QString& title, const QString& initial,
                  bool hidden) override;
    QString browseForFolder(const QString& title) override;
    QString openFile(const QString& title, const QString& initialFolder, const QString& filter,
                     const QString& defaultExtension) override;
    QString saveFile(const QString& title, const QString& initialFolder, const QString& fileName,
                     const QString& filter, const QString& defaultExtension,
                     bool promptOverwrite) override;
    int chooseEntry(const QString& caption, const QString& okCaption, const QStringList& entries,
                    int current) override;

private:
    struct Answer {
        PromptKind kind;
        MsgAnswer button;
        QString text;
    };
    // The next answer when it is of kind; records a failure and returns nullptr otherwise.
    const Answer* take(const AskedPrompt& question);

    std::deque<Answer> script_;
    Answer current_{PromptKind::Message, MsgAnswer::Ok, QString()};
    std::vector<AskedPrompt> asked_;
    QStringList failures_;
};

// The answer a message box gives when it is closed without a choice.
MsgAnswer closeAnswer(MsgButtons buttons);
// True when buttons offers answer.
bool offersAnswer(MsgButtons buttons, MsgAnswer answer);
QString promptKindName(PromptKind kind);

} // namespace common
