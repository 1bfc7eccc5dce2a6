#pragma once
#include <QString>

namespace kestrom {

// Whatever shows captions by control name: the main window, or a recorder in tests.
class CaptionTarget {
public:
    virtual ~CaptionTarget() = default;
    // index -1 for a plain control, else the element of a control array. False when the
    // target has no such control or element, or the control has no caption.
    virtual bool setCaption(const QString& control, int index, const QString& caption) = 0;
};

} // namespace kestrom
