#pragma once
#include "kestrom/localisation/MessageTable.h"

#include <QString>

namespace kestrom {

// File names of the extracts and the choice of question before a format.

enum class ExtractKind { Iso, Ciso };

// The name the save dialog proposes: the screen name without surrounding blanks followed by
// ".iso" or ".ciso", made a legal file name with illegal characters dropped (at most 255).
QString proposedExtractName(const QString& screenName, ExtractKind kind);

// The path the tool writes to: the chosen path with every blank replaced by "_", since the
// tool's command line does not quote its arguments.
QString extractToolPath(const QString& chosenPath);

// The tool's command word for the kind: "extract" or "extractciso".
QString extractCommandWord(ExtractKind kind);

// The save dialog's filter and default extension for the kind ("ISO|*.iso", "iso").
QString extractFilter(ExtractKind kind);
QString extractDefaultExtension(ExtractKind kind);

// How an extraction ended, once the tool has run.
enum class ExtractOutcome {
    WriteFailed,        // the tool could not create the file: "Cant write " + tool path
    Done,               // the image is at the chosen path (renamed there when needed)
    KeptToolName,       // a file of the chosen name exists: the image stays at the tool path
    RenameFailed,       // the final rename failed otherwise: the image stays at the tool path
    NoImage,            // the tool left no file at the tool path
};

// After the tool ran: reads its output for "unable to open disc file"; otherwise, when the tool
// path differs from the chosen path and a file exists at the tool path, moves it to the chosen
// path. An older file of the chosen name is replaced only when replaceChosen says the user
// agreed to it (the save dialog asked); otherwise the image keeps its tool path, so nothing of
// the user's is lost.
ExtractOutcome finishExtract(const QString& toolOutput, const QString& toolPath,
                             const QString& chosenPath, bool replaceChosen = false);

// A path for the tool to write that names nothing yet: toolPath itself when it is free, else the
// same name with "_2", "_3", ... before the extension, so that a file the user did not choose is
// never asked about or replaced.
QString freeToolPath(const QString& toolPath);

// A text for the user about an outcome that kept the image at its tool path (KeptToolName,
// RenameFailed), in the words of texts; empty for the others.
QString extractOutcomeNote(ExtractOutcome outcome, const QString& toolPath, const QString& chosenPath,
                           const MessageTable& texts = englishMessageTable());

// Which question a format asks first.
enum class FormatQuestion {
    NotEmpty,       // the drive list has games: "Warning the drive is not empty"
    None,           // an empty removable drive: no question
    NotRemovable,   // an empty drive that is not removable: "THIS IS NO REMOVABLE DRIVE"
};
FormatQuestion formatQuestion(int driveListRows, bool removable);

// The drive root named in the format questions: the letter of the drive entry in upper case
// followed by ":\" (the Windows-style name users know from the drive list).
QString formatRootText(const QString& selectedDrive);

} // namespace kestrom
