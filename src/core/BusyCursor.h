#pragma once
// The wait cursor for the span of a scope. It shows only where a person can see it: never in
// batch mode and never without a widget application (tools, tests without a GUI).
#include <Qt>

class BusyCursor {
public:
    explicit BusyCursor(bool wanted = true, Qt::CursorShape shape = Qt::BusyCursor);
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_active;
};
