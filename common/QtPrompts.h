#pragma once
#include "common/Prompts.h"

class QWidget;

namespace common {

// The real dialogs: QMessageBox, QInputDialog and QFileDialog, owned by parent.
class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    MsgAnswer message(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon,
                      MsgAnswer defaultAnswer) override;
    QString input(const QString& prompt, const QString& title, const QString& initial,
                  bool hidden) override;
    QString browseForFolder(const QString& title) override;
    QString openFile(const QString& title, const QString& initialFolder, const QString& filter,
                     const QString& defaultExtension) override;
    QString saveFile(const QString& title, const QString& initialFolder, const QString& fileName,
                     const QString& filter, const QString& defaultExtension,
                     bool promptOverwrite) override;
    // A fixed tool window (no minimise or maximise box) with the list Drive1 and the button
    // CmdOK, which closes it.
    int chooseEntry(const QString& caption, const QString& okCaption, const QStringList& entries,
                    int current) override;

private:
    QWidget* parent_;
};

} // namespace common
