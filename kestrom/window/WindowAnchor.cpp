// Keeps the window library non-empty while its folder is being filled.
namespace kestrom { void windowLibraryAnchor() {} }
