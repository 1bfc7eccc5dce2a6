#pragma once
#include <string>

namespace platform {

// Where the programs keep the files they write. A build folder or a portable copy keeps them in
// the application folder itself; an installed copy (whose application folder holds the marker
// file kInstalledMarker, laid down by the install step, or is not writable) keeps them in the
// user's XDG folders, so that every user has their own and nothing is written below the prefix.

enum class UserFileKind {
    Settings,  // Kestrom.ini, Drives.txt, the letter assignments, Passwords.txt
    Data,      // AddTime.txt, DL-Errors.txt, covers, channel folders
};

inline constexpr const char* kInstalledMarker = "kestrom.installed";

// True when appFolder belongs to an installed copy (see above).
bool isInstalledCopy(const std::string& appFolder);

// The folder for files of kind, with a trailing "/": appFolder when it is not an installed copy,
// else $XDG_CONFIG_HOME/kestrom/ (Settings) or $XDG_DATA_HOME/kestrom/ (Data), with the usual
// defaults below $HOME, made with mode 0700 when missing. Empty when no such folder can be
// found or made.
std::string userFolder(UserFileKind kind, const std::string& appFolder);

// The user's own folder for files of kind, whatever the application folder: $XDG_CONFIG_HOME/
// kestrom/ or $XDG_DATA_HOME/kestrom/ with the usual defaults, not made when missing; empty when
// no home is known.
std::string xdgUserFolder(UserFileKind kind);

// The path from which to read the file name of kind: the user folder's file when it exists,
// else the application folder's file that an older copy left there when that exists, else the
// user folder's path (where the file will be written).
std::string userFileToRead(UserFileKind kind, const std::string& appFolder, const std::string& name);

} // namespace platform
