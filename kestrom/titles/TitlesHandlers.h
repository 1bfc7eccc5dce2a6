#pragma once
#include <QString>

namespace kestrom {

class Wbfs;

// Connects "Use Titles.txt", "Choose new Titles.txt", "Save USB List", "Save ISO list", the
// Edit Titles button and the titles database entries.
void connectTitlesHandlers(Wbfs& window);

// Load titles: reads the file into TitleLines, applies them and rebuilds the lists that have
// rows. A missing file clears the "Use Titles.txt" tick and changes nothing else.
void LoadTitles(Wbfs& window, const QString& path);

// Apply titles: ScreenName from TitleLines for every game of the drive and every ISO item that
// a line matches. Nothing changes with no lines loaded.
void ApplyTitles(Wbfs& window);

// ApplyTitles when "Use Titles.txt" is ticked: the first step of every rebuild of either list.
void applyTitlesIfUsed(Wbfs& window);

} // namespace kestrom
