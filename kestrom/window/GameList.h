#pragma once
#include <QListWidget>
#include <QStringList>

#include <vector>

namespace kestrom {

// The two game lists of the main window: extended multiple selection, the system's fixed font,
// pointer tracking, and local files dropped from outside reported as paths.
class GameList : public QListWidget {
    Q_OBJECT
public:
    explicit GameList(QWidget* parent = nullptr);

    // Whether each row is selected, read from the selection model in one pass: asking each row
    // costs a search of the selection.
    std::vector<bool> rowSelection() const;

signals:
    void keyReleased(int key, Qt::KeyboardModifiers modifiers);
    // pos in the list's own coordinates.
    void pointerMoved(QPoint pos, Qt::MouseButtons buttons);
    // Local files dragged over the list; the drop is accepted only when there are any.
    void filesDraggedOver(const QStringList& paths);
    void filesDropped(const QStringList& paths);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace kestrom
