#pragma once
// The record grid's parts as scripts see them: cells, rows, columns with their header and
// footer, the column list and the scroll bars. Each part is a small QObject kept under the
// grid, made once per index and reused, so its handle stays valid while the grid lives and
// dies with it.
#include "script/host/QtBinding.h"

#include <QObject>
#include <QPointer>

class TdbStringGridEx;

namespace orvanta::script {
class Engine;
}

// A part of one grid, addressed by index; the grid may be gone by the time a script uses it.
class GridPart : public QObject {
    Q_OBJECT
public:
    GridPart(TdbStringGridEx *grid, int a, int b, QObject *parent);
    TdbStringGridEx *grid() const;
    int a = -1, b = -1; // column and row, row, or column, as the part's kind needs

private:
    QPointer<TdbStringGridEx> m_grid;
};

class GridCellPart : public GridPart {
    Q_OBJECT
public:
    using GridPart::GridPart;
};
class GridRowPart : public GridPart {
    Q_OBJECT
public:
    using GridPart::GridPart;
};
class GridColumnsPart : public GridPart {
    Q_OBJECT
public:
    using GridPart::GridPart;
};
class GridColumnPart : public GridPart {
    Q_OBJECT
public:
    using GridPart::GridPart;
};
class GridTextColumnPart : public GridColumnPart {
    Q_OBJECT
public:
    using GridColumnPart::GridColumnPart;
};
class GridNumberColumnPart : public GridColumnPart {
    Q_OBJECT
public:
    using GridColumnPart::GridColumnPart;
};
class GridListColumnPart : public GridColumnPart {
    Q_OBJECT
public:
    using GridColumnPart::GridColumnPart;
};
class GridDateColumnPart : public GridColumnPart {
    Q_OBJECT
public:
    using GridColumnPart::GridColumnPart;
};
class GridGraphicColumnPart : public GridColumnPart {
    Q_OBJECT
public:
    using GridColumnPart::GridColumnPart;
};
class GridCheckBoxColumnPart : public GridColumnPart {
    Q_OBJECT
public:
    using GridColumnPart::GridColumnPart;
};
class GridTreeColumnPart : public GridColumnPart {
    Q_OBJECT
public:
    using GridColumnPart::GridColumnPart;
};
class GridHeaderPart : public GridPart {
    Q_OBJECT
public:
    using GridPart::GridPart;
};
class GridFooterPart : public GridPart {
    Q_OBJECT
public:
    using GridPart::GridPart;
};
class GridScrollBarPart : public GridPart {
    Q_OBJECT
public:
    using GridPart::GridPart;
};

// Also the grid's events that scripts assign at run time (grid.OnCellClick := @Proc): each
// installs an adapter under the grid that calls the procedure with the event's arguments and
// hands back what it changed of its var parameters.
void RegisterGridClasses(orvanta::script::Engine &e, HostObjects &objects);
