#pragma once

namespace kestrom {

class Wbfs;

// The start-up routine of the main window (also rerun by the drive watch): texts and the
// Language menu on the first run only, the settings file, Passwords, SplitterY, UnpackDir, the
// window caption, the known archive passwords and the first WBFS drive.
void Form_Load(Wbfs& window);
// The window unloads: the settings file is written; nothing else is saved or removed.
void Form_Unload(Wbfs& window);

// Start-up step: the known archive passwords into Passwords: the protected store first, then the
// lines of Passwords.txt in the application folder (defined with the archive support).
void loadKnownPasswords(Wbfs& window);
// Step 8, selecting the first WBFS drive, is selectFirstWbfsDrive (kestrom/drives/DriveHandlers.h).

} // namespace kestrom
