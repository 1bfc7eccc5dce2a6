#pragma once

namespace kestrom {

class Wbfs;

// Connects CmdSetIso, MnuSetIsodir, MnuInclSub, MnuAddOG, the OpSort options, LstNew's click,
// MnuHideFnames, MnuChkNew, MnuRenameIso and RenIsoScreen.
void connectIsoListHandlers(Wbfs& window);

// Estimates the IsoItems from EstimateFrom on against the selected drive (the partial scan that
// dropped files use) and rebuilds the ISO list.
void estimateNewItems(Wbfs& window);

// Rebuilds the rows of LstNew from IsoItems (sort, filters, remembered selection, LblNewNum).
void rebuildIsoListRows(Wbfs& window);

} // namespace kestrom
