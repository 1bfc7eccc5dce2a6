#pragma once
#include "common/Prompts.h"
#include "lingora/EditorData.h"
#include "lingora/PackEditing.h"

#include <QMainWindow>

#include <array>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace lingora {

// Lingora's window: pick a control or a message box, see the English text and a preview, type
// the translation; save and load packs from the Files menu. Every edit is stored into the data
// at once, so Save always writes what the boxes show.
class LngEd : public QMainWindow {
    Q_OBJECT
public:
    // workingFolder is where Load writes Controls.txt. Every question goes through prompts.
    LngEd(EditorData data, common::Prompts& prompts, QString workingFolder,
          QWidget* parent = nullptr);

    const EditorData& data() const { return data_; }
    int CurrentControl() const { return currentControl_; }

    // The Files menu entries.
    void MnuSave_Click();
    void MnuLoad_Click();

    // True when the texts differ from what was last saved or loaded (or, before either, from
    // the English texts Lingora started with).
    bool hasUnsavedEdits() const;

    // The controls, named as the editor has always named them (member and objectName alike).
    QComboBox* Combo1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* LblMastMen = nullptr;
    QLabel* LblMenu = nullptr;
    QComboBox* Combo2 = nullptr;
    QLineEdit* TxtTit = nullptr;
    std::array<QLineEdit*, kMessageEditBoxes> txtMsg{};
    QFrame* Frame1 = nullptr;
    QLabel* lblTit = nullptr;
    QLabel* LblMsg = nullptr;
    QLabel* LblFixed = nullptr;
    QFrame* Frame2 = nullptr;
    QLabel* lblTit2 = nullptr;
    QLabel* LblMsg2 = nullptr;
    QLineEdit* TxtCreat = nullptr;
    QMenu* MnuFiles = nullptr;
    QAction* MnuSave = nullptr;
    QAction* MnuLoad = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Asks whether to save unsaved edits: Yes saves (and closes only when the pack was saved),
    // No closes, Cancel keeps the window.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void showControl(int k);
    void showGroup(int g);
    void Text1_KeyUp(int key);
    void applyText1();
    void StoreMessageEdits();
    bool saveWithDialog();
    void rememberSavedState();

    EditorData data_;
    common::Prompts& prompts_;
    QString workingFolder_;
    int currentControl_ = 0;
    std::array<MessageBoxView, kMessageEditBoxes> boxViews_{};
    common::LanguagePackData savedState_;  // what the last save or load left
};

} // namespace lingora
