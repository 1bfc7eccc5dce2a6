#pragma once
#include <QLabel>

namespace kestrom {

// The bar between the two lists: coloured like the active window border, with the north-south
// pointer; while the left button is held it reports the pointer's vertical offset within it.
class SplitterBar : public QLabel {
    Q_OBJECT
public:
    explicit SplitterBar(QWidget* parent = nullptr);

signals:
    // dy: the pointer's vertical position relative to the bar's top, in pixels.
    void dragged(int dy);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

} // namespace kestrom
