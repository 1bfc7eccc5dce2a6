#pragma once
#include "kestrom/disctools/OpticalDrives.h"

#include <QStringList>

namespace kestrom {

class Wbfs;

// Connects the disc tools of the Tools menu: Create ISO from DVD, Add DVD to USB, USB to USB,
// and the two burn entries.
void connectDiscToolHandlers(Wbfs& window);

// Reads the disc of the CD/DVD drive into an image file the save dialog names.
void MnuCreateISO_Click(Wbfs& window);
// Reads the disc into the temporary image DVD-Image.iso (continuing a leftover one), adds it
// to the selected drive and deletes it.
void MnuAddDVD_Click(Wbfs& window);
// Copies the games of the selected rows of LstHD to the WBFS drive chosen in the chooser,
// each through the temporary image DVD-Image.ciso.
void MnuUSBtoUSB_Click(Wbfs& window);
// Hands each selected .iso of LstNew to the burning program, asking for it the first time.
void MnuBurn_Click(Wbfs& window);
// Forgets the burning program, then burns as MnuBurn does (so it asks again).
void MnuChangeBurnApp_Click(Wbfs& window);

namespace disctools {

// The entry texts of every drive of the platform's drive list.
QStringList allDriveEntries(const Wbfs& window);
// The drive type behind a letter, from the platform's drive list as it is now.
DriveTypeOf driveTypes(const Wbfs& window);

} // namespace disctools

} // namespace kestrom
