#include "kestrom/window/SplitterBar.h"

#include <QMouseEvent>
#include <QPalette>

namespace kestrom {

SplitterBar::SplitterBar(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::SizeVerCursor);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Active, QPalette::Highlight));
    setPalette(p);
}

// Taking the press keeps the following moves with the bar while the button is held.
void SplitterBar::mousePressEvent(QMouseEvent* event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons().testFlag(Qt::LeftButton))
        emit dragged(qRound(event->position().y()));
    QLabel::mouseMoveEvent(event);
}

} // namespace kestrom
