// The window's control registry: lookup by name and index, captions, and the busy state that
// disables every control during a run and gives each its own state back at the end.
#include "kestrom/window/Wbfs.h"

#include "kestrom/window/SplitterBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>

namespace kestrom {

// Changes are noticed in two ways: an action signals them, while a widget gets an EnabledChange
// event that eventFilter() passes on. Timers have neither, so they are only listed.
void Wbfs::registerControl(const QString& name, int index, QObject* object)
{
    controls_.push_back(Control{name, index, object});
    // The busy state learns of every change of a control's enabled state.
    if (auto* action = qobject_cast<QAction*>(object))
        connect(action, &QAction::enabledChanged, this, [this, action] { holdBusyState(action); });
    else if (auto* widget = qobject_cast<QWidget*>(object))
        widget->installEventFilter(this);
}

// Needs the template and MnuLngDef from buildMenus(). With just the template present, the first
// call returns 1 and the entry lands between those two, both in the menu and in the registry.
int Wbfs::addLanguageEntry(const QString& caption)
{
    const int index = static_cast<int>(MnuLang.size());
    auto* element = new QAction(caption, MnuLanguage);
    element->setObjectName(QStringLiteral("MnuLang"));
    element->setProperty("index", index);
    element->setVisible(true);
    MnuLanguage->insertAction(MnuLngDef, element);
    MnuLang.push_back(element);
    // Elements sit in the control order right after the ones before them.
    auto last = controls_.begin();
    for (auto it = controls_.begin(); it != controls_.end(); ++it)
        if (it->name == QLatin1String("MnuLang"))
            last = it;
    // The insertion shifts the later controls and may move the whole vector, so pointers or
    // iterators into controls() do not survive this call.
    controls_.insert(last + 1, Control{QStringLiteral("MnuLang"), index, element});
    connectLanguageEntry(index);
    return index;
}

// Both name and index must match: "OpSort" with the default index -1 finds nothing, while "OpSort"
// with 2 finds the third option.
QObject* Wbfs::findControl(const QString& name, int index) const
{
    for (const Control& c : controls_)
        if (c.index == index && c.name == name)
            return c.object;
    return nullptr;
}

// The kind of object decides which setter is used; the button branch covers push and radio buttons
// alike. False means that nothing was changed.
bool Wbfs::setCaption(const QString& control, int index, const QString& caption)
{
    QObject* object = findControl(control, index);
    if (object == nullptr)
        return false;
    if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(caption);
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(caption);
        return true;
    }
    if (auto* lbl = qobject_cast<QLabel*>(object)) {
        // These two are labels by type but show no caption; setting a text on ImgCovers would
        // discard its picture.
        if (lbl == ImgCovers || lbl == LblSplit)
            return false;
        lbl->setText(caption);
        return true;
    }
    if (auto* box = qobject_cast<QGroupBox*>(object)) {
        box->setTitle(caption);
        return true;
    }
    return false;  // lists, selectors, the text box, timers and Frame1 show no caption
}

bool Wbfs::controlEnabled(const QObject* object)
{
    if (const auto* timer = qobject_cast<const QTimer*>(object))
        return timer->isActive();
    if (const auto* action = qobject_cast<const QAction*>(object))
        return action->isEnabled();
    // Reads the widget's own flag, because isEnabled() is also false when just a parent is
    // disabled. EnDisable() reaches Frame1 before the OptHDSort buttons inside it, so isEnabled()
    // would save both as disabled whatever their own state.
    if (const auto* widget = qobject_cast<const QWidget*>(object))
        return !widget->testAttribute(Qt::WA_ForceDisabled);
    return false;
}

void Wbfs::setControlEnabled(QObject* object, bool enabled)
{
    if (auto* timer = qobject_cast<QTimer*>(object)) {
        // start() begins a full interval again, so a restored timer does not resume where it
        // stopped.
        if (enabled)
            timer->start();
        else
            timer->stop();
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setEnabled(enabled);
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->setEnabled(enabled);
    }
}

void Wbfs::EnDisable(bool EnDis, const QObject* DontTouch, bool Restore)
{
    if (!Restore && state.ControlsDisabled)
        return;  // already busy: the states saved first stay
    // The exception is matched by name, so passing one element of a control array spares all its
    // elements.
    const QString keepName = DontTouch != nullptr ? DontTouch->objectName() : QString();
    // Keeps holdBusyState() from taking the changes made below for a handler's wishes.
    settingBusyStates_ = true;
    if (!Restore) {
        state.SavedControlStates.clear();
        for (const Control& c : controls_) {
            if (c.name == QLatin1String("LblDone") || (!keepName.isEmpty() && c.name == keepName))
                continue;
            // The state is read before it is changed in the next step; the other way round, every
            // control would be saved as disabled.
            state.SavedControlStates.push_back({c.name, c.index, controlEnabled(c.object), c.object});
            setControlEnabled(c.object, EnDis);
        }
        state.ControlsDisabled = true;
        settingBusyStates_ = false;
        return;
    }
    state.ControlsDisabled = false;
    // Each control gets back the state saved for it.
    for (const SavedControlState& saved : state.SavedControlStates)
        if (saved.object != nullptr) setControlEnabled(saved.object, saved.enabled);
    OptHDSort[0]->setEnabled(true);
    OptHDSort[1]->setEnabled(true);
    settingBusyStates_ = false;
}

// For example, a handler enables CmdAdd during a run: its saved state becomes true, the button is
// disabled again at once, and EnDisable() turns it on at the end. Controls without a saved state,
// such as LblDone, are left as the handler set them.
void Wbfs::holdBusyState(QObject* object)
{
    if (!state.ControlsDisabled || settingBusyStates_) return;
    for (SavedControlState& saved : state.SavedControlStates) {
        if (saved.object != object) continue;
        const bool wanted = controlEnabled(object);
        if (!wanted) return;  // disabled meanwhile: nothing to hold, the saved state stays
        saved.enabled = true;
        // Disabling the control reports another change straight back to this method, and the flag
        // makes that inner call return at once.
        settingBusyStates_ = true;
        setControlEnabled(object, false);
        settingBusyStates_ = false;
        return;
    }
}

// Locks are not counted: one call with false ends any number of earlier calls with true.
void Wbfs::LockControl(QWidget* objX, bool cLock)
{
    if (objX == nullptr)
        return;
    objX->setUpdatesEnabled(!cLock);
    if (!cLock)
        objX->update();
}

} // namespace kestrom
