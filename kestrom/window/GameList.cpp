#include "kestrom/window/GameList.h"

#include <QDropEvent>
#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace kestrom {
namespace {

QStringList localFiles(const QMimeData* mime)
{
    QStringList paths;
    if (mime == nullptr || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

} // namespace

GameList::GameList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setUniformItemSizes(true);
}

std::vector<bool> GameList::rowSelection() const
{
    std::vector<bool> selected(static_cast<std::size_t>(count()), false);
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (index.row() >= 0 && static_cast<std::size_t>(index.row()) < selected.size())
            selected[static_cast<std::size_t>(index.row())] = true;
    }
    return selected;
}

void GameList::keyReleaseEvent(QKeyEvent* event)
{
    QListWidget::keyReleaseEvent(event);
    emit keyReleased(event->key(), event->modifiers());
}

void GameList::mouseMoveEvent(QMouseEvent* event)
{
    QListWidget::mouseMoveEvent(event);
    emit pointerMoved(mapFromGlobal(event->globalPosition().toPoint()), event->buttons());
}

void GameList::dragEnterEvent(QDragEnterEvent* event)
{
    if (localFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void GameList::dragMoveEvent(QDragMoveEvent* event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDraggedOver(paths);
}

void GameList::dropEvent(QDropEvent* event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

} // namespace kestrom
