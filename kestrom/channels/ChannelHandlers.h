#pragma once

namespace kestrom {

class Wbfs;

// Connects the Create Channel menu: all games, the selected games, the channel directory.
void connectChannelHandlers(Wbfs& window);

// Makes a Homebrew Channel folder for every game of the drive list, or for the selected rows
// only, under ChannelDirectory (asked for this run when it is not set).
void CreateChannels(Wbfs& window, bool selectedOnly);

} // namespace kestrom
