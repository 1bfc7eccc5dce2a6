#pragma once
#include "lingora/EditorData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace lingora {

// The data file LngPakDat.dat lists Kestrom's translatable controls and message boxes. Every
// line is scrambled as language packs are; unscrambled it reads:
//
//   *** Command Buttons      records: name, caption, height, width
//   *** Option Buttons       records: name, caption, height, element index, width
//   *** Labels               records: name, caption, "H " height, two characters and width;
//                            a label without caption: name, "H " height, width line (not listed)
//   *** Menus                records: name, caption indented two blanks per menu level
//   *** Strings              groups: title, up to three lines, then "*"; "^" ends the section
//
// Each control section ends at an empty line. In a message line, the text after the last "#"
// is what the program appends when it shows the message.

inline constexpr const char* kDataFileName = "LngPakDat.dat";
inline constexpr const char* kCommandButtonsHeader = "*** Command Buttons";
inline constexpr const char* kOptionButtonsHeader = "*** Option Buttons";
inline constexpr const char* kLabelsHeader = "*** Labels";
inline constexpr const char* kMenusHeader = "*** Menus";
inline constexpr const char* kStringsHeader = "*** Strings";

// The unscrambled lines of the data file, made from Kestrom's built-in texts and Lingora's
// layout tables. Empty list and error set when the tables do not fit together.
QStringList makeDataFileLines(QString* error);
// The file contents: every line scrambled and ended by CR LF. nullopt (error set) when a line
// cannot be scrambled.
std::optional<QByteArray> scrambleDataFile(const QStringList& lines, QString* error);

// Reads the scrambled contents line by line (CR LF, LF or CR end a line).
class DataLineReader {
public:
    explicit DataLineReader(QByteArray contents) : contents_(std::move(contents)) {}
    bool atEnd() const { return at_ >= contents_.size(); }
    // The next line unscrambled; empty text at the end.
    QString ReadDataLine();

private:
    QByteArray contents_;
    qsizetype at_ = 0;
};

// Builds the editor's data from unscrambled lines. Never fails: records cut short, unknown
// lines and a missing end marker are passed over, and what can be read is kept.
EditorData parseDataLines(const QStringList& lines);
// The same from scrambled file contents.
EditorData parseDataFile(const QByteArray& contents);
// Reads a data file; nullopt (error set) when it cannot be read or lists no control.
std::optional<EditorData> readDataFile(const QString& path, QString* error);

// When the data describes fewer messages than Kestrom has (a data file from before the later
// messages), a note for the user that says so; empty otherwise.
QString olderDataFileNote(const EditorData& data, const QString& path);

// The data file to use: the one in the working folder, else the one beside the program;
// empty text when neither exists.
QString findDataFile(const QString& workingFolder, const QString& programFolder);

// One step of the menu path while reading menu records: depth is the number of blanks around
// a caption, previousCaption the caption of the entry read before it.
struct MenuPathState {
    int depth = 0;   // in blanks, two per level
    QString path;
};
void stepMenuPath(MenuPathState& state, int depth, const QString& previousCaption);

// The editable text of a data-file line: the program part from the last "#" on removed, every
// "#" deleted; the title of an untitled box gives empty text.
QString initialText(const QString& defaultLine, bool isTitle);

// Leading and trailing blanks (spaces only) removed.
QString trimBlanks(const QString& text);

} // namespace lingora
