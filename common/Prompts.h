#pragma once
#include <QString>
#include <QStringList>

namespace common {

// Every question the programs ask the user goes through this interface: the Qt implementation
// shows real dialogs, the scripted one answers in order for tests.

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgIcon { None, Information, Question, Exclamation, Critical };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box; defaultAnswer is the button that Enter presses. Closing the box without a
    // choice answers Cancel (or No for Yes/No boxes, Ok for an Ok box).
    virtual MsgAnswer message(const QString& text, const QString& title, MsgButtons buttons,
                              MsgIcon icon, MsgAnswer defaultAnswer) = 0;

    // An input box; the result is the typed text, or empty text when the user cancels.
    // hidden masks the typed characters (passwords).
    virtual QString input(const QString& prompt, const QString& title, const QString& initial,
                          bool hidden) = 0;

    // The folder browser titled "Select Directory"; the chosen folder without a trailing
    // separator (unless it is a root), or empty text on cancel.
    virtual QString browseForFolder(const QString& title) = 0;

    // Open and save dialogs. filter is written "description|pattern|description|pattern".
    // Empty title, folder or extension are simply not used. The result is the chosen full
    // path, or empty text on cancel. promptOverwrite asks before an existing file is chosen.
    virtual QString openFile(const QString& title, const QString& initialFolder,
                             const QString& filter, const QString& defaultExtension) = 0;
    virtual QString saveFile(const QString& title, const QString& initialFolder,
                             const QString& fileName, const QString& filter,
                             const QString& defaultExtension, bool promptOverwrite) = 0;

    // A small chooser: a window titled caption with one drop-down list of entries and a button
    // captioned okCaption. current is the entry shown selected at first (-1: none). The result
    // is the index of the entry selected when the window closes, -1 when none is. Prompts
    // that do not offer it answer as if nothing was chosen.
    virtual int chooseEntry(const QString& caption, const QString& okCaption,
                            const QStringList& entries, int current)
    {
        (void)caption;
        (void)okCaption;
        (void)entries;
        (void)current;
        return -1;
    }
};

} // namespace common
