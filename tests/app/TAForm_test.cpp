// The project form class: notification-area minimise and restore, focus stepping.
#include "controls/TAForm.h"
#include "support/TestProject.h"

#include <QApplication>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

// Three forms are used: only `shown` carries MinimizeToTray, and `hidden` is hidden beforehand so
// the test can tell restoring every form apart from restoring only those the minimise hid.
TEST(TAForm, MinimisingToTheTrayHidesEveryFormAndALeftClickRestoresThem)
{
    TAForm shown, hidden, other;
    shown.MinimizeToTray = true;
    // The 200-character title tests the tool tip limit: the icon's tip is expected to keep 127 of
    // those characters.
    shown.setWindowTitle(QString(200, QLatin1Char('x')));
    shown.show();
    other.show();
    hidden.hide();
    QApplication::processEvents();

    shown.setWindowState(Qt::WindowMinimized); // what the minimise button does
    // The state change reaches the form through the event loop, so events are processed before the
    // tray icon is looked for.
    QApplication::processEvents();
    ASSERT_TRUE(shown.trayIcon());
    EXPECT_EQ(shown.trayIcon()->toolTip().size(), 127);
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(hidden.isVisible());

    // Other activity on the icon does nothing.
    emit shown.trayIcon()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(other.isVisible());
    ASSERT_TRUE(shown.trayIcon());

    // A Trigger activation, a plain left click, is expected to bring back the forms the minimise
    // hid and remove the icon, which trayIcon() then reports as null.
    emit shown.trayIcon()->activated(QSystemTrayIcon::Trigger);
    QApplication::processEvents();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(other.isVisible());
    EXPECT_FALSE(hidden.isVisible()); // was hidden before, stays hidden
    EXPECT_FALSE(shown.trayIcon());
}

TEST(TAForm, MinimisingWithoutTheFlagIsOrdinary)
{
    // Without MinimizeToTray a minimise creates no icon and leaves the other form visible.
    TAForm form, other;
    form.show();
    other.show();
    form.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(form.trayIcon());
    EXPECT_TRUE(other.isVisible());
}

TEST(TAForm, IconTrayCommands)
{
    TAForm form;
    form.setWindowTitle(QStringLiteral("Orders"));
    form.IconTray(7); // unknown command: nothing
    EXPECT_FALSE(form.trayIcon());
    // Command 1 creates the icon, 3 copies the title into its tip and 2 removes it; the title
    // changes before 3 so the tip must come from the title at the time of that call.
    form.IconTray(1);
    ASSERT_TRUE(form.trayIcon());
    form.setWindowTitle(QStringLiteral("Orders (3)"));
    form.IconTray(3);
    EXPECT_EQ(form.trayIcon()->toolTip(), QStringLiteral("Orders (3)"));
    form.IconTray(2);
    EXPECT_FALSE(form.trayIcon());
}

TEST(TAForm, SetFocusNextControlWrapsAndSkipsControlsWithoutTabStop)
{
    TAForm form;
    auto a = new QLineEdit(&form);
    auto skip = new QLineEdit(&form);
    auto b = new QLineEdit(&form);
    // ClickFocus takes the middle edit out of tab stepping, so one step from `a` must land on `b`.
    skip->setFocusPolicy(Qt::ClickFocus);
    QWidget::setTabOrder(a, skip);
    QWidget::setTabOrder(skip, b);
    form.show();
    // The form is made active and events are processed so that a's focus is in place before
    // stepping.
    QApplication::setActiveWindow(&form);
    a->setFocus();
    QApplication::processEvents();
    form.SetFocusNextControl();
    EXPECT_EQ(form.focusWidget(), b);
    form.SetFocusNextControl(); // the last one: back to the first
    EXPECT_EQ(form.focusWidget(), a);
}

} // namespace
