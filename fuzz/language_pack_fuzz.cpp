// A language pack (.lng) as Kestrom loads it from the Language menu and Lingora opens it: the
// plain header and creator lines, scrambled records of control, caption and element index, the
// "***Strings" marker and the scrambled messages. The input is the file.
#include "common/LanguagePack.h"
#include "common/ScriptedPrompts.h"
#include "fuzz/FuzzSupport.h"
#include "kestrom/localisation/LanguagePacks.h"

#include <QString>

namespace {

// Takes every caption, as the window does for a control it has.
class AnyControl final : public kestrom::CaptionTarget {
public:
    bool setCaption(const QString& control, int index, const QString& caption) override
    {
        (void)control;
        (void)caption;
        if (index < -1) __builtin_trap(); // a negative index names no element
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ensureQtApplication();
    fuzz::MemoryFile file;
    file.write(0, data, size);
    const QString path = QString::fromStdString(file.path());

    AnyControl window;
    kestrom::MessageTable messages;
    common::ScriptedPrompts prompts;
    prompts.answerMessage(common::MsgAnswer::Ok);
    kestrom::LoadLanguagePack(path, true, window, messages, prompts);

    // Lingora saves what it opened; what it saves reads back the same.
    const auto pack = common::readLanguagePack(path);
    if (!pack) return 0;
    const std::string savedPath = fuzz::privateFolder() + "/saved.lng";
    if (!common::writeLanguagePack(QString::fromStdString(savedPath), *pack, nullptr)) return 0;
    const auto again = common::readLanguagePack(QString::fromStdString(savedPath));
    if (!again) __builtin_trap();
    if (again->records.size() != pack->records.size() || again->messages != pack->messages)
        __builtin_trap();
    for (std::size_t i = 0; i < pack->records.size(); ++i) {
        const common::PackRecord& a = pack->records[i];
        const common::PackRecord& b = again->records[i];
        if (a.control != b.control || a.caption != b.caption || a.indexText != b.indexText)
            __builtin_trap();
    }
    return 0;
}
