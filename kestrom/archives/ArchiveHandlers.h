#pragma once
#include <QString>

namespace kestrom {

class Wbfs;

// The RAR menu: "Enabled" enables "Ask for Password" and "Store Password" exactly while it is
// checked.
void connectArchiveHandlers(Wbfs& window);

// The archive probe for IsoItems[k]: the image's ID and title read from a partial extraction of
// the archive's first bytes by the unrar console program, SizeText "  RAR"; the item keeps its
// fields when no image could be read.
void probeArchive(Wbfs& window, int k);

// The archive unpacked into a fresh work folder under UnpackDir with CUnrar, trying the known
// passwords and asking as allowed. folder is the work folder (to be removed by the caller, also
// when name is empty), name the first image found there or empty text.
struct ArchiveExtraction {
    QString folder;
    QString name;
};
ArchiveExtraction extractArchive(Wbfs& window, const QString& archivePath);

} // namespace kestrom
