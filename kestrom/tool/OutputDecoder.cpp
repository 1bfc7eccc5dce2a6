#include "kestrom/tool/OutputDecoder.h"

#include "common/TextCodec.h"

namespace kestrom {

namespace {

// Number of bytes of the UTF-8 character that starts with lead, 0 when lead cannot start one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether byte may stand at position index (1-based after the lead) of a character led by lead;
// the second byte is narrowed so that overlong forms, surrogates and values past U+10FFFF fail.
bool validContinuation(unsigned char lead, int index, unsigned char byte)
{
    if (index == 1) {
        if (lead == 0xE0)
            return byte >= 0xA0 && byte <= 0xBF;
        if (lead == 0xED)
            return byte >= 0x80 && byte <= 0x9F;
        if (lead == 0xF0)
            return byte >= 0x90 && byte <= 0xBF;
        if (lead == 0xF4)
            return byte >= 0x80 && byte <= 0x8F;
    }
    return byte >= 0x80 && byte <= 0xBF;
}

} // namespace

QString OutputDecoder::decode(QByteArrayView bytes)
{
    QByteArray data = pending_;
    data.append(bytes);
    pending_.clear();

    QString text;
    text.reserve(data.size());
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(data[i]);
        const int length = sequenceLength(lead);
        if (length == 1) {
            text += QChar(lead);
            ++i;
            continue;
        }
        int valid = 0; // continuation bytes that check out
        bool broken = length == 0;
        for (int k = 1; !broken && k < length && i + k < n; ++k) {
            if (validContinuation(lead, k, static_cast<unsigned char>(data[i + k])))
                ++valid;
            else
                broken = true;
        }
        if (!broken && valid < length - 1) {
            // The piece ends inside a character that may still be completed by the next one.
            pending_ = data.mid(i);
            break;
        }
        if (broken) {
            text += common::fromWindows1252(QByteArrayView(data.constData() + i, 1));
            ++i;
            continue;
        }
        char32_t code = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(data[i + k]) & 0x3Fu);
        text += QStringView(QChar::fromUcs4(code));
        i += length;
    }
    return text;
}

QString OutputDecoder::flush()
{
    const QString text = common::fromWindows1252(pending_);
    pending_.clear();
    return text;
}

} // namespace kestrom
