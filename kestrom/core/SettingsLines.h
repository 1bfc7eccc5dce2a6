#pragma once
#include "kestrom/core/SettingsFile.h"

#include <QString>
#include <QStringList>
#include <limits>
#include <span>

namespace kestrom {

struct AppState;

// How the value of a settings line is written and read back.
enum class SettingKind {
    Flag,    // "1" or "0"; read from the first character of the line, which must be a digit
    Number,  // a whole number within the line's limits, written as it stands
    Choice,  // the index of the chosen option within the limits; none chosen is written as 1
    Path,    // a file or folder, written relative to the application folder where it can be
    Folder,  // a path that always ends in "/"
    Text,    // the text before " / ", as it stands
    ServerBase,  // an http or https base address (see normalizedServerBase)
    Word,    // one of the words of the line's list
};

// One line of Kestrom.ini: its place is its position in settingsLines(). The value lives in one
// member of SettingsValues (flag, number or text, as the kind says) and, in the window, in a
// control (a menu tick for a flag, an option array for a choice, both under their control
// names) or in a member of AppState.
struct SettingsLine {
    const char* comment;
    SettingKind kind;
    bool SettingsValues::*flag = nullptr;
    int SettingsValues::*number = nullptr;
    QString SettingsValues::*text = nullptr;
    int lowest = std::numeric_limits<int>::min();  // Number and Choice
    int highest = std::numeric_limits<int>::max();
    const QStringList* words = nullptr;            // Word
    bool emptyKeeps = false;  // an empty value means "not set": the line is taken, the value stays
    void (*afterRead)(SettingsValues&) = nullptr;  // what else a line that was taken sets
    const char* control = nullptr;
    int AppState::*stateNumber = nullptr;
    QString AppState::*stateText = nullptr;
};

// The lines of Kestrom.ini in file order, kSettingsLineCount of them.
std::span<const SettingsLine> settingsLines();

} // namespace kestrom
