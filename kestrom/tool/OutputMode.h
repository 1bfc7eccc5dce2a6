#pragma once

namespace kestrom {

// What the operation in progress wants shown of each piece of tool output (AppState::OutputMode,
// read by the output monitor for every piece).
enum OutputMode : int {
    kOutputIdle = 0,      // ignored
    kOutputEachChunk = 1, // the piece itself
    kOutputAdding = 2,    // "Adding" line with position, game and the piece
    kOutputProbe = 3,     // nothing; watch for a password prompt
    kOutputUnpacking = 4, // "Extracting" line, piece appended to the output box; watch for a prompt
    kOutputLastLine = 5,  // the last complete CR-ended line of the piece
};

} // namespace kestrom
