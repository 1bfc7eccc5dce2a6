#pragma once
#include <QString>

namespace kestrom {

class Wbfs;

// Connects CmdAdd (the add run and its Stop).
void connectAddHandlers(Wbfs& window);

// Adds one file to the selected drive with the tool's add command (or addall when "Only
// Gamepartition" is not ticked); archives go through the archive seam. Returns the tool output.
QString AddIsoToDrive(Wbfs& window, const QString& path);

// The selection total LblTot for the selected rows of LstNew.
void updateSelectionTotal(Wbfs& window);

} // namespace kestrom
