#pragma once
#include "common/SmallFiles.h"
#include "kestrom/core/SettingsFile.h"

namespace kestrom {

class Wbfs;

// The settings as the window holds them now: menu ticks, sort options and state members (as
// the lines of SettingsLines.h name them) and whether the cover timer runs.
SettingsValues settingsFromWindow(const Wbfs& window);
// Puts values into the window's menu ticks, sort options, state and cover timer, and names the
// burning program on MnuBurn when one is set.
void applySettingsToWindow(Wbfs& window, const SettingsValues& values);

// Reads Kestrom.ini of the application folder into the window. A missing file changes
// nothing; otherwise the values read are applied, then the language (the remembered pack, or
// the built-in texts), the titles file when "Use Titles.txt" is ticked, and the RAR sub-entries
// are enabled exactly when RAR is. Reading never writes and never asks the user anything.
void ReadSettings(Wbfs& window);
// Writes Kestrom.ini; a failure leaves any earlier file in place, why (when given) saying what
// went wrong.
common::WriteOutcome WriteSettings(const Wbfs& window, QString* why = nullptr);

// The caption of MnuBurn after texts were applied: the burning program's name when one is set.
void refreshBurnMenu(Wbfs& window);

// Loads the titles file at TitlesPath at start-up; a missing file clears "Use Titles.txt".
void loadTitlesAtStartup(Wbfs& window);

} // namespace kestrom
