#pragma once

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

} // namespace kestrom
