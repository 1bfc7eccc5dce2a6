#pragma once
#include <QString>

namespace common {

// A fixed-width text field: an assigned value keeps its first Width characters and is padded
// with blanks on the right. A field never assigned is empty and compares lower than any
// assigned value (even an assigned empty text, which is Width blanks).
template <int Width>
class FixedText {
public:
    static_assert(Width > 0);
    FixedText() = default;
    explicit FixedText(const QString& value) { assign(value); }
    FixedText& operator=(const QString& value) { assign(value); return *this; }

    void assign(const QString& value)
    {
        text_ = value.left(Width).leftJustified(Width, QLatin1Char(' '));
        assigned_ = true;
    }
    bool isAssigned() const { return assigned_; }
    // Exactly Width characters when assigned, empty text when not.
    const QString& text() const { return text_; }
    operator const QString&() const { return text_; }
    static constexpr int width() { return Width; }

    // Character-code order of the full fixed-width texts; unassigned sorts first.
    friend int compare(const FixedText& a, const FixedText& b)
    {
        if (a.assigned_ != b.assigned_) return a.assigned_ ? 1 : -1;
        return QString::compare(a.text_, b.text_, Qt::CaseSensitive);
    }
    friend bool operator==(const FixedText& a, const FixedText& b) { return compare(a, b) == 0; }
    friend bool operator<(const FixedText& a, const FixedText& b) { return compare(a, b) < 0; }

private:
    QString text_;
    bool assigned_ = false;
};

} // namespace common
