#include "script/host/PropertyClasses.h"

#include "controls/TdbFileToDatabase.h"
#include "script/host/MemberTable.h"

#include <algorithm>

using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

// Sizes a script may set: negative values are taken as 0, and nothing beyond what a widget
// can hold.
int sizeArg(int v) { return std::clamp(v, 0, QWIDGETSIZE_MAX); }
int limitOut(int v) { return v >= QWIDGETSIZE_MAX ? 0 : v; }

} // namespace

int ScriptConstraints::minWidth() const { return m_widget ? m_widget->minimumWidth() : 0; }
int ScriptConstraints::minHeight() const { return m_widget ? m_widget->minimumHeight() : 0; }
int ScriptConstraints::maxWidth() const { return m_widget ? limitOut(m_widget->maximumWidth()) : 0; }
int ScriptConstraints::maxHeight() const { return m_widget ? limitOut(m_widget->maximumHeight()) : 0; }
void ScriptConstraints::setMinWidth(int v)
{
    if (m_widget)
        m_widget->setMinimumWidth(std::min(sizeArg(v), m_widget->maximumWidth()));
}
void ScriptConstraints::setMinHeight(int v)
{
    if (m_widget)
        m_widget->setMinimumHeight(std::min(sizeArg(v), m_widget->maximumHeight()));
}
void ScriptConstraints::setMaxWidth(int v)
{
    if (m_widget)
        m_widget->setMaximumWidth(v <= 0 ? QWIDGETSIZE_MAX : std::max(sizeArg(v), m_widget->minimumWidth()));
}
void ScriptConstraints::setMaxHeight(int v)
{
    if (m_widget)
        m_widget->setMaximumHeight(v <= 0 ? QWIDGETSIZE_MAX : std::max(sizeArg(v), m_widget->minimumHeight()));
}

void ScriptEditButton::setVisible(bool v)
{
    if (m_action)
        m_action->setVisible(v);
}
void ScriptEditButton::setEnabled(bool v)
{
    if (m_action)
        m_action->setEnabled(v);
}
void ScriptEditButton::setHint(const QString &h)
{
    if (m_action)
        m_action->setToolTip(h);
}
void ScriptEditButton::Click()
{
    if (m_action && m_action->isEnabled())
        m_action->trigger();
}

namespace {

QWidget *widgetSelf(HostCall &c)
{
    auto *w = qobject_cast<QWidget *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!w)
        throw ScriptError("The control no longer exists", "EAccessViolation");
    return w;
}

template<typename T> void partOfWidget(HostCall &c)
{
    c.result = Value::object(HostObjects::of(c.engine).handleOf(PropertyObjectOf<T>(widgetSelf(c))));
}

template<QAction *(TdbFileToDatabase::*Button)() const> void editButton(HostCall &c)
{
    auto *f = qobject_cast<TdbFileToDatabase *>(widgetSelf(c));
    QAction *a = f ? (f->*Button)() : nullptr;
    c.result = Value::object(a ? HostObjects::of(c.engine).handleOf(PropertyObjectOf<ScriptEditButton>(a)) : 0);
}

const ScriptMember kControlParts[] = {
    ScriptMember::property("Constraints", "TSizeConstraints", partOfWidget<ScriptConstraints>),
    ScriptMember::property("Margins", "TMargins", partOfWidget<ScriptMargins>),
};

const ScriptMember kFileButtons[] = {
    ScriptMember::property("LeftButton", "TEditButton", editButton<&TdbFileToDatabase::leftButton>),
    ScriptMember::property("RightButton", "TEditButton", editButton<&TdbFileToDatabase::rightButton>),
};

void slideBounds(HostCall &c)
{
    QObject *column = HostObjects::of(c.engine).objectOf(c.self);
    if (!column)
        throw ScriptError("The column no longer exists", "EAccessViolation");
    c.result = Value::object(HostObjects::of(c.engine).handleOf(PropertyObjectOf<ScriptSlideBounds>(column)));
}

const ScriptMember kColumnParts[] = {
    ScriptMember::property("SlideBounds", "TNxSlideBounds", slideBounds),
};

} // namespace

void RegisterPropertyClasses(orvanta::script::Engine &e, HostObjects &objects)
{
    objects.bindClass(&ScriptConstraints::staticMetaObject, "TSizeConstraints", "TPersistent");
    objects.bindClass(&ScriptMargins::staticMetaObject, "TMargins", "TPersistent");
    objects.bindClass(&ScriptEditButton::staticMetaObject, "TEditButton", "TPersistent");
    objects.bindClass(&ScriptSlideBounds::staticMetaObject, "TNxSlideBounds", "TPersistent");
    AddMembers(e.addClass("TControl", ""), kControlParts);
    if (e.hasClass("TNxCustomColumn"))
        AddMembers(e.addClass("TNxCustomColumn", ""), kColumnParts);
    AddMembers(e.addClass(TdbFileToDatabase::staticMetaObject.className(), ""), kFileButtons);
}
