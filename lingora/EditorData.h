#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace lingora {

// The kinds of control a data file lists, as Lingora names them.
inline constexpr const char* kKindCommandButton = "CommandButton";
inline constexpr const char* kKindOptionButton = "OptionButton";
inline constexpr const char* kKindLabel = "Label";
inline constexpr const char* kKindMenu = "Menu";

// One translatable control of Kestrom's main window.
struct ControlEntry {
    QString Kind;             // one of the kKind names above
    QString Name;             // the control's name in Kestrom's main window
    QString Index;            // element index, option buttons only; empty otherwise
    std::int32_t Width = 0;   // preview size in pixels, not used for menus
    std::int32_t Height = 0;
    QString DefaultCaption;   // English
    QString Caption;          // the translation; starts as DefaultCaption
    QString MenuPath;         // menus: the enclosing menus from the top, each followed by " | "
};

// One message box of Kestrom's message table: its title and the lines below it.
//
// Texts holds one editable text per DefaultLines element, title first, so that element j of
// both always belongs to the same message. A line that is empty in the data file keeps an
// empty text that no box offers for editing.
struct MessageGroup {
    QStringList DefaultLines;   // as in the data file; may hold "#" parts or kNoTitle
    QStringList Texts;
};

// Everything Lingora edits, read from the data file at start-up.
struct EditorData {
    std::vector<ControlEntry> ControlEntries;
    std::vector<MessageGroup> MessageGroups;
    // Every DefaultLines element of every group in file order: line i of a pack's messages.
    QStringList DefaultMessageLines;
    // A loaded pack's message lines past those the data file describes (an older data file
    // knows fewer messages than Kestrom has), up to Kestrom's last message: not editable here,
    // but saved again as they came, so no translation is lost.
    QStringList LaterMessages;
};

} // namespace lingora
