#include "kestrom/localisation/BuiltInTexts.h"

#include "common/EnglishTexts.h"

namespace kestrom {

static_assert(std::tuple_size_v<MessageTable> == common::kMessageCount);

void ApplyBuiltInTexts(CaptionTarget& target, MessageTable& messages)
{
    for (const common::BuiltInCaption& c : common::kBuiltInCaptions) {
        target.setCaption(QString::fromUtf8(c.control), c.index, QString::fromUtf8(c.caption));
    }
    for (std::size_t i = 0; i < common::kMessageCount; ++i) {
        messages[i] = QString::fromUtf8(common::kEnglishMessages[i]);
    }
}

} // namespace kestrom
