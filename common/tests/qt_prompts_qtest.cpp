/*
 * Drives the real Qt dialogs with key presses and clicks and checks the answers QtPrompts returns.
 * A prompt call blocks in the dialog's own event loop, so each test first arms whenShown and then
 * asks. The timer fires inside that loop, acts on the dialog and closes it, and only then does the
 * call return. Values captured from the dialog are compared after that.
 */
#include "common/QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace common;

// Runs act on the dialog once it is shown, from inside its own event loop.
static void whenShown(std::function<void(QWidget*)> act)
{
    // Allocated on the heap because this function returns before the first tick; the callback
    // releases it with deleteLater.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        // Leaves the timer running, so the next tick 10 ms later looks again until a modal dialog
        // is visible.
        if (!modal || !modal->isVisible()) return;
        // Stopped before act runs, so no further tick can act on this dialog or on a later one.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

class QtPromptsTest : public QObject {
    Q_OBJECT
private slots:
    void enterPressesTheDefaultButton()
    {
        QtPrompts prompts;
        QString title;
        QString text;
        // Capturing locals by reference works because message() returns only after the dialog has
        // closed, while they still exist.
        whenShown([&](QWidget* w) {
            title = w->windowTitle();
            text = qobject_cast<QMessageBox*>(w)->text();
            QTest::keyClick(w, Qt::Key_Return);
        });
        // With No as default, Enter has to give No; the second question below has Yes as default
        // and gives Yes, so the argument decides and not the button order.
        const MsgAnswer a = prompts.message("Warning the drive is not empty", "Format with WBFS",
                                            MsgButtons::YesNo, MsgIcon::Exclamation, MsgAnswer::No);
        QCOMPARE(a, MsgAnswer::No);
        QCOMPARE(title, QString("Format with WBFS"));
        QCOMPARE(text, QString("Warning the drive is not empty"));

        whenShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
        QCOMPARE(prompts.message("t", "T", MsgButtons::YesNo, MsgIcon::Question, MsgAnswer::Yes), MsgAnswer::Yes);
    }

    void escapeAnswersAsClosing()
    {
        QtPrompts prompts;
        whenShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        // Yes is the default here, but Escape answers Cancel. Without a Cancel button the answer
        // is No, and a lone Ok gives Ok.
        QCOMPARE(prompts.message("t", "T", MsgButtons::YesNoCancel, MsgIcon::None, MsgAnswer::Yes),
                 MsgAnswer::Cancel);
        whenShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QCOMPARE(prompts.message("t", "T", MsgButtons::YesNo, MsgIcon::None, MsgAnswer::Yes), MsgAnswer::No);
        whenShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QCOMPARE(prompts.message("t", "T", MsgButtons::Ok, MsgIcon::None, MsgAnswer::Ok), MsgAnswer::Ok);
    }

    void clickedButtonIsTheAnswer()
    {
        QtPrompts prompts;
        whenShown([](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Ignore is not the default, which is Abort, so this answer can only come from the
            // click.
            box->button(QMessageBox::Ignore)->click();
        });
        QCOMPARE(prompts.message("t", "T", MsgButtons::AbortRetryIgnore, MsgIcon::Critical, MsgAnswer::Abort),
                 MsgAnswer::Ignore);
    }

    void inputBoxMasksHiddenEntry()
    {
        QtPrompts prompts;
        QLineEdit::EchoMode mode = QLineEdit::Normal;
        whenShown([&](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>();
            mode = edit->echoMode();
            edit->setText("s3cret");
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QCOMPARE(prompts.input("Please give me the Password for a.rar", "Unrar", "", true), QString("s3cret"));
        QCOMPARE(mode, QLineEdit::Password);

        whenShown([&](QWidget* w) {
            mode = w->findChild<QLineEdit*>()->echoMode();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        // Cancelling returns empty text, not the initial "Old".
        QCOMPARE(prompts.input("Write a new name for ", "Rename Game", "Old", false), QString());
        QCOMPARE(mode, QLineEdit::Normal);
    }

    void saveDialogTakesTitleFilterAndName()
    {
        QTemporaryDir dir;
        QtPrompts prompts;
        QString title;
        QStringList filters;
        whenShown([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            title = d->windowTitle();
            filters = d->nameFilters();
            // Called by name because QFileDialog declares accept as protected, and queued so that
            // it runs after this callback has returned.
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
        const QString chosen =
            prompts.saveFile("Save Titles.txt", dir.path(), "Titles", "Textfiles|*.txt", "txt", true);
        QCOMPARE(title, QString("Save Titles.txt"));
        QCOMPARE(filters, QStringList{"Textfiles (*.txt)"});
        // The proposed name has no extension; the default suffix "txt" completes it.
        QCOMPARE(chosen, dir.path() + "/Titles.txt");
    }
};

// Creates the QApplication that widgets need. The moc include after it is required because a
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(QtPromptsTest)
#include "qt_prompts_qtest.moc"
