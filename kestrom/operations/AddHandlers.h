#pragma once
#include <QString>

namespace kestrom {

class Wbfs;

// Connects CmdAdd (the add run and its Stop).
void connectAddHandlers(Wbfs& window);

// Adds one file to the selected drive with the tool's add command (or addall when "Only
// Gamepartition" is not ticked); an archive is unpacked first. Returns the tool output.
// itemIndex: the file's index in IsoItems (0 when it does not come from the ISO list), whose
// ScreenName is shown while an archive's image is added.
QString AddIsoToDrive(Wbfs& window, const QString& path, int itemIndex = 0);

// The selection total LblTot for the selected rows of LstNew.
void updateSelectionTotal(Wbfs& window);

} // namespace kestrom
