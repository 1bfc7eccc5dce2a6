// A console program's output as Kestrom's runner receives it: bytes in pieces of any size,
// decoded as UTF-8 with a fallback to Windows-1252, and each piece shown as the operation in
// progress asks (progress line, "Adding" line, last complete line, password prompt watch).
//
// Input layout: byte 0 sets the size of the pieces (1 to 256 bytes, as the runner reads at
// most 256); the rest is the output.
#include "fuzz/FuzzSupport.h"
#include "kestrom/tool/Dos.h"
#include "kestrom/tool/OutputDecoder.h"
#include "kestrom/tool/OutputMonitor.h"

#include <QStringList>

#include <algorithm>

namespace {

class DiscardingView final : public kestrom::MonitorView {
public:
    void setProgressLine(const QString& text) override
    {
        if (text.size() > kestrom::kProgressLineLimit) __builtin_trap();
    }
    void appendToolOutput(const QString& text) override { (void)text; }
    int selectedIsoRows() const override { return 3; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    fuzz::ensureQtApplication();
    const std::size_t pieceSize = std::size_t{data[0]} + 1;
    const QByteArrayView output(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    kestrom::OutputDecoder decoder;
    QStringList pieces;
    for (qsizetype at = 0; at < output.size(); at += static_cast<qsizetype>(pieceSize))
        pieces.append(decoder.decode(output.sliced(at, std::min<qsizetype>(static_cast<qsizetype>(pieceSize), output.size() - at))));
    pieces.append(decoder.flush());

    // However the output is cut into pieces, the text is the same.
    kestrom::OutputDecoder whole;
    if (pieces.join(QString()) != whole.decode(output) + whole.flush()) __builtin_trap();

    kestrom::MessageTable messages;
    messages.fill(QStringLiteral("text "));
    DiscardingView view;
    kestrom::DOS runner;
    const int position = 2;
    const QString game = QStringLiteral("game.iso");
    for (int m = kestrom::kOutputIdle; m <= kestrom::kOutputLastLine; ++m) {
        const auto mode = static_cast<kestrom::OutputMode>(m);
        bool passwordOk = true;
        kestrom::OutputMonitor monitor({mode, position, game, passwordOk, messages}, view, runner);
        for (const QString& piece : pieces) monitor.OnReceiveOutputs(piece);
        (void)kestrom::lastCompleteLine(pieces.join(QString()));
    }
    return 0;
}
