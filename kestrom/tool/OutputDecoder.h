#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kestrom {

// Turns a console program's output, which arrives in pieces of any size, into text. The bytes are
// UTF-8, the system code page here; a character whose bytes are split between two pieces is
// held back until the rest arrives, and a byte that cannot start or continue a UTF-8 character is
// taken as Windows-1252, so output written in the old 8-bit code page still reads.
class OutputDecoder {
public:
    // The text of every complete character in what has arrived so far.
    QString decode(QByteArrayView bytes);

    // The text of bytes still held back (a character cut off at the end), as Windows-1252.
    QString flush();

private:
    QByteArray pending_;
};

} // namespace kestrom
