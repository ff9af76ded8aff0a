#pragma once
// The record grid: a table view over a column store (GridModel) that lists the records of one
// table. dbExecute has the search action read the search controls of its form, build one
// SELECT, run it and fill the grid; dbSQLExecute fills it from free SQL. The last column is
// hidden and holds each row's record id.
//
// Visible effects: Options (goGrid lines, goHeader, goSelectFullRow, goMultiSelect, goFooter,
// goInput, goIndicator, goDisableColumnMoving, goRowResizing, goRowMoving), DefaultRowHeight, HeaderSize,
// FooterSize, InputSize, GridLinesColor, SelectionColor, HighlightedTextColor,
// InactiveSelectionColor, HideScrollBar, sorting by a click on a header, footers with their
// formulas, the input row with its captions and editors (AllowCreate, AllowCreateEmpty),
// cell editing (AllowEdit, SecondClickEdit), AllowDelete, the context menu, the copy keys
// and the find dialog (GridEditing.cpp; the writes run through the queries' hooks).
// Scripts' additions: per-cell colours, font styles and hints, column colours, check box and
// tree columns, child rows that fold under their parent, row moves with their events, and the
// questions editing asks the script (dbOnBeforeEdit, dbOnApplyEditText, dbOnEditAccept,
// dbOnInputAccept, dbOnInputSelectCell).
// Stored without effect: Caption, ReadOnly, AppearanceOptions, AutoScroll, EnableVisualStyles,
// FixedCols (no frozen columns: every column scrolls),
// GridLinesStyle, GridStyle, HeaderStyle, HomeEndBehaviour, MouseWheelEnabled,
// SelectionMoveDirection, SortedStyle, TabLeaveControl, WantReturns, WantTabs.
#include "controls/ControlEvents.h"
#include "controls/DataField.h"
#include "controls/GridFooters.h"
#include "controls/GridModel.h"

#include <QHash>
#include <QList>
#include <QTableView>
#include <functional>
#include <vector>

class GridFooterBar;
class GridHeader;
class QAction;
class QDialog;
class QMenu;

// The grid options that forms.xml names, as bits in this order.
enum TGridOption : unsigned {
    goArrowKeyExitEdit = 1u << 0,
    goCanHideColumn = 1u << 1,
    goDisableColumnMoving = 1u << 2,
    goEscClearEdit = 1u << 3,
    goFooter = 1u << 4,
    goGrid = 1u << 5,
    goHeader = 1u << 6,
    goIndicator = 1u << 7,
    goInput = 1u << 8,
    goLockFixedCols = 1u << 9,
    goMultiSelect = 1u << 10,
    goRowMoving = 1u << 11,
    goRowResizing = 1u << 12,
    goSecondClickEdit = 1u << 13,
    goSelectFullRow = 1u << 14,
    goUseDefaultValues = 1u << 15,
    goInputExitEdit = 1u << 16,
    goRowIndicator = 1u << 17
};
QStringList GridOptionNames();
QStringList GridAppearanceOptionNames();

class TdbStringGridEx : public QTableView, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbGeneralTable MEMBER dbGeneralTable)
    Q_PROPERTY(QString dbParentTable MEMBER dbParentTable)
    Q_PROPERTY(int dbParentTableId MEMBER dbParentTableId)
    Q_PROPERTY(QString dbListFields MEMBER dbListFields)
    Q_PROPERTY(QString dbListFieldsNames MEMBER dbListFieldsNames)
    Q_PROPERTY(QString dbListFooters MEMBER dbListFooters)
    Q_PROPERTY(bool dbAutoExecute MEMBER dbAutoExecute)
    Q_PROPERTY(QString dbListControls MEMBER dbListControls)
    Q_PROPERTY(QString dbSortField MEMBER dbSortField)
    Q_PROPERTY(bool dbSortAsc MEMBER dbSortAsc)
    Q_PROPERTY(QString dbSQL MEMBER dbSQL)
    Q_PROPERTY(QString dbGetSqlStatement MEMBER dbGetSqlStatement)
    Q_PROPERTY(bool dbIfUsed MEMBER dbIfUsed)
    Q_PROPERTY(QString dbFilter MEMBER dbFilter)
    Q_PROPERTY(QString dbIncremSearch MEMBER dbIncremSearch)
    Q_PROPERTY(bool KeepUserSort MEMBER KeepUserSort)
    Q_PROPERTY(bool AllowCreate READ allowCreate WRITE setAllowCreate)
    Q_PROPERTY(bool AllowCreateEmpty MEMBER AllowCreateEmpty)
    Q_PROPERTY(bool AllowEdit MEMBER AllowEdit)
    Q_PROPERTY(bool AllowDelete MEMBER AllowDelete)
    Q_PROPERTY(bool SecondClickEdit READ secondClickEdit WRITE setSecondClickEdit)
    Q_PROPERTY(QString dbCustomOrderBy MEMBER dbCustomOrderBy)
    Q_PROPERTY(int dbLimit MEMBER dbLimit)
    Q_PROPERTY(int dbItemID READ itemId WRITE setItemId)
    Q_PROPERTY(QString sqlValue READ sqlValue)
    Q_PROPERTY(QString dbGetFKTable READ fkTable)
    Q_PROPERTY(QString dbGetFKName READ fkName)

    Q_PROPERTY(int DefaultRowHeight READ defaultRowHeight WRITE setDefaultRowHeight)
    Q_PROPERTY(unsigned AppearanceOptions MEMBER AppearanceOptions)
    Q_PROPERTY(bool AutoScroll MEMBER AutoScroll)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(bool EnableVisualStyles MEMBER EnableVisualStyles)
    Q_PROPERTY(int FixedCols MEMBER FixedCols)
    Q_PROPERTY(int FooterSize READ footerSize WRITE setFooterSize)
    Q_PROPERTY(int GridLinesColor READ gridLinesColor WRITE setGridLinesColor)
    Q_PROPERTY(int GridLinesStyle MEMBER GridLinesStyle)
    Q_PROPERTY(int GridStyle MEMBER GridStyle)
    Q_PROPERTY(int HeaderSize READ headerSize WRITE setHeaderSize)
    Q_PROPERTY(int HeaderStyle MEMBER HeaderStyle)
    Q_PROPERTY(bool HideScrollBar READ hideScrollBar WRITE setHideScrollBar)
    Q_PROPERTY(int HighlightedTextColor READ highlightedTextColor WRITE setHighlightedTextColor)
    Q_PROPERTY(int HomeEndBehaviour MEMBER HomeEndBehaviour)
    Q_PROPERTY(int InactiveSelectionColor READ inactiveSelectionColor WRITE setInactiveSelectionColor)
    Q_PROPERTY(int InputSize READ inputSize WRITE setInputSize)
    Q_PROPERTY(bool MouseWheelEnabled MEMBER MouseWheelEnabled)
    Q_PROPERTY(unsigned Options READ options WRITE setOptions)
    Q_PROPERTY(bool ReadOnly MEMBER ReadOnly)
    Q_PROPERTY(int SelectionColor READ selectionColor WRITE setSelectionColor)
    Q_PROPERTY(int SelectionMoveDirection MEMBER SelectionMoveDirection)
    Q_PROPERTY(int SortedStyle MEMBER SortedStyle)
    Q_PROPERTY(bool TabLeaveControl MEMBER TabLeaveControl)
    Q_PROPERTY(bool WantReturns MEMBER WantReturns)
    Q_PROPERTY(bool WantTabs MEMBER WantTabs)
    Q_PROPERTY(int RowCount READ rowCount)
    Q_PROPERTY(int SelectedRow READ selectedRow WRITE selectRow)

    Q_PROPERTY(QString dbOnAfterSort MEMBER dbOnAfterSort)
    Q_PROPERTY(QString dbOnCellClick MEMBER dbOnCellClick)
    Q_PROPERTY(QString dbOnCellDoubleClick MEMBER dbOnCellDoubleClick)
    Q_PROPERTY(QString dbOnChange MEMBER dbOnChange)
    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnColumnResize MEMBER dbOnColumnResize)
    Q_PROPERTY(QString dbOnDoubleClick MEMBER dbOnDoubleClick)
    Q_PROPERTY(QString dbOnEnter MEMBER dbOnEnter)
    Q_PROPERTY(QString dbOnExit MEMBER dbOnExit)
    Q_PROPERTY(QString dbOnFooterClick MEMBER dbOnFooterClick)
    Q_PROPERTY(QString dbOnHeaderClick MEMBER dbOnHeaderClick)
    Q_PROPERTY(QString dbOnHeaderDoubleClick MEMBER dbOnHeaderDoubleClick)
    Q_PROPERTY(QString dbOnKeyDown MEMBER dbOnKeyDown)
    Q_PROPERTY(QString dbOnKeyPress MEMBER dbOnKeyPress)
    Q_PROPERTY(QString dbOnKeyUp MEMBER dbOnKeyUp)
    Q_PROPERTY(QString dbOnLoadProgress MEMBER dbOnLoadProgress)
    Q_PROPERTY(QString dbOnMouseDown MEMBER dbOnMouseDown)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)
    Q_PROPERTY(QString dbOnMouseMove MEMBER dbOnMouseMove)
    Q_PROPERTY(QString dbOnMouseUp MEMBER dbOnMouseUp)
    Q_PROPERTY(QString dbOnApplyEditText MEMBER dbOnApplyEditText)
    Q_PROPERTY(QString dbOnBeforeEdit MEMBER dbOnBeforeEdit)
    Q_PROPERTY(QString dbOnEditAccept MEMBER dbOnEditAccept)
    Q_PROPERTY(QString dbOnInputAccept MEMBER dbOnInputAccept)
    Q_PROPERTY(QString dbOnInputSelectCell MEMBER dbOnInputSelectCell)
    Q_PROPERTY(QString dbOnAfterRowMove MEMBER dbOnAfterRowMove)
    Q_PROPERTY(QString dbOnRowMove MEMBER dbOnRowMove)
    Q_PROPERTY(QString dbOnResize MEMBER dbOnResize)
    Q_PROPERTY(QString dbOnSortColumn MEMBER dbOnSortColumn)

    ORVANTA_CONTROL_EVENTS

public:
    explicit TdbStringGridEx(QWidget *parent = nullptr);
    ~TdbStringGridEx() override;
    using QTableView::edit;

    // What record forms, button SQL and live searches ask of the control.
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    void setDefault(const FieldScope &scope) override;
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    bool sqlPlaceholder(QString *out, const FieldScope &scope) override;
    Required checkRequired(const FieldScope &scope) override;
    void addSearch(SearchControls &out, const SearchScope &scope) override;
    int liveSearchOn() const override;

    // A record grid of a project form (the exact class; a tree view shares the base).
    static bool isRecordGrid(const QWidget *w);

    // Builds and runs the search query and fills the grid; does nothing without
    // dbGeneralTable or dbListFields. The grid shows; the queries are run by the search
    // action (actions/GridSearch), installed once at start-up through setQueries.
    Q_INVOKABLE virtual void dbExecute();
    // Runs dbSQL and fills the grid; returns the text it ran.
    Q_INVOKABLE QString dbSQLExecute();
    struct Queries {
        void (*search)(TdbStringGridEx &grid) = nullptr;
        QString (*freeSql)(TdbStringGridEx &grid) = nullptr;
        // The writes of the grid's editing: the input row as a new record, one cell, and the
        // selected record's delete. Each reports its own failures to the user.
        bool (*insertInput)(TdbStringGridEx &grid) = nullptr;
        bool (*updateCell)(TdbStringGridEx &grid, int column, int row, const QString &value) = nullptr;
        void (*deleteRecord)(TdbStringGridEx &grid) = nullptr;
    };
    static void setQueries(const Queries &queries);

    // A fill as the search action does it: what the view was before (widths, selection,
    // sort), dbClear, the model filled, then finishFill, which lays out the columns and
    // footers, gives the view back and sends the grid-change event.
    struct View {
        QList<int> widths;
        int row = -1;
        int sortColumn = -1;
        bool sortAscending = true;
        bool hadColumns = false;
    };
    View rememberView() const;
    void finishFill(const View &v, bool search);
    // dbSQLExecute when dbSQL is set, else dbExecute: how every caller refreshes a grid.
    virtual void refresh();
    Q_INVOKABLE void dbClear();
    Q_INVOKABLE void dbFillColumnsName();
    Q_INVOKABLE void FreeGraphicCells();
    Q_INVOKABLE int dbIndexToID(int row) const;
    // The record id of every selected row, in row order (several with goMultiSelect).
    QList<qint64> selectedIds() const;

    int itemId() const;
    void setItemId(int id);
    QString sqlValue() const;
    QString fkTable() const;
    QString fkName() const;

    GridModel &model() { return m_model; }
    const GridModel &model() const { return m_model; }
    int rowCount() const { return m_model.rowCount(); }
    int selectedRow() const;
    void selectRow(int row);
    // The grid's footers as last set up, and the text each shows now.
    const QList<GridFooter> &footers() const { return m_footers; }
    QString footerText(int column) const;
    // Sorts by a column (what a click on its header does).
    void sortColumn(int column, bool ascending);
    int sortedColumn() const { return m_sortedColumn; }
    bool sortedAscending() const { return m_sortAscending; }
    // Adds plain text columns (settings restore the last column count before the first fill).
    void addTextColumns(int count);

    // Columns changed after a fill: footers, the sorted column, widths and hidden columns
    // follow their column.
    void insertColumn(int pos, const GridModel::Column &column);
    void removeColumn(int column);
    void moveColumn(int from, int to);
    void clearColumns();

    // Rebuilds the rows in a new order (GridModel::rebuildRows), keeping the selected row
    // index, the hidden columns and the folded rows.
    void rebuildRows(const std::vector<int> &sources);
    // Moves a row to position `to` after OnRowMove agreed, then raises OnAfterRowMove. False
    // when an index is outside the grid or the handler refused. The row moves alone: rows
    // below it in a tree keep their places.
    bool moveRow(int from, int to);
    // A child row right after its parent (first) or after the parent's subtree (last); returns
    // its index, -1 for a parent outside the grid.
    int addChildRow(int parent, bool last);
    bool isRowExpanded(int row) const { return m_model.isExpanded(row); }
    // Folds or unfolds a row's children; unfolding raises OnExpand.
    virtual void setRowExpanded(int row, bool expanded);

    // The footer's value: the one a script set, else its formula's over the filled cells.
    double footerValue(int column) const;
    // Shows `value` in the column's footer until the next fill (a script's own formula).
    void setFooterValue(int column, double value);

    // The viewport, without frame, headers, footer and scroll bars.
    QSize clientSize() const;
    void setClientSize(const QSize &wanted);

    // Entries for the editing support: each asks the script's handler, if any, and returns
    // its answer, or the given value unchanged without one.
    bool askBeforeEdit(int column, int row);
    QString applyEditText(int column, int row, const QString &value);
    bool askEditAccept(int column, int row, const QString &value);
    bool askInputAccept();
    void inputSelectCell(int column);

    // ---- Editing (AllowCreate, AllowEdit, AllowDelete), the context menu, copy and find.
    // Editors work on text: a list column's text is its item number, a number plain digits,
    // dates and times the formats of GridEditSql.
    QString editText(int row, int column) const;
    // Puts an accepted edit text into the cell.
    void setCellFromEditText(int row, int column, const QString &text);
    // The editor for a column (cells and input row alike), and the text it holds.
    QWidget *createCellEditor(QWidget *parent, int column) const;
    static void setEditorText(QWidget *editor, const QString &text);
    static QString editorText(QWidget *editor);
    // Whether the cell may be edited now: AllowEdit, a column with a field and a type, and
    // the script's dbOnBeforeEdit.
    bool canEditCell(int column, int row);
    // An editor's new text for a cell: dbOnApplyEditText, dbOnEditAccept, then the update.
    // A refused or failed update leaves the old value in the cell; true when it was written.
    bool commitCellEdit(int column, int row, const QString &text);

    // The input row: what is typed per column, the editor a click opens there, and the
    // accept (Enter) that asks the script and inserts the record.
    QString inputValue(int column) const { return m_inputValues.value(column); }
    void setInputValue(int column, const QString &text);
    void clearInputRow();
    QWidget *openInputEditor(int column);
    QWidget *inputEditor() const { return m_inputEditor; }
    void acceptInputRow();
    // Where a click in the input row lands: the input cell of a column, in the header's
    // viewport coordinates.
    QRect inputCellRect(int column) const;

    // The context menu (dbPopupMenu) and what its entries do.
    QMenu *popupMenu() const { return m_menu; }
    // Recomputes which entries show and are enabled (done whenever the menu opens).
    virtual void updateMenu();
    // Clicks the enabled Show Record buttons of the form whose result control is this grid.
    void showRecord();
    // Asks, deletes the selected record, and refreshes (AllowDelete; the Del key).
    virtual void deleteSelected();
    void copyRow() const;
    void copyAll() const;
    void copyCell(int row, int column) const;
    // The find dialog: opened by Ctrl+F (before the first cell) or the menu (after it).
    void openFind(bool fromMenu);
    QDialog *findDialog() const { return m_find; }
    // Find Next: the next cell after the last match that contains the text; false when none.
    bool findNext(const QString &text, bool matchCase);
    void closeFind();
    int findColumn() const { return m_findColumn; }
    int findRow() const { return m_findRow; }

    // Settings.
    QString dbGeneralTable, dbParentTable, dbListFields, dbListFieldsNames, dbListFooters, dbListControls, dbSortField,
        dbSQL, dbGetSqlStatement, dbFilter, dbIncremSearch, dbCustomOrderBy;
    int dbParentTableId = -1;
    int dbLimit = 0;
    bool dbAutoExecute = false, dbSortAsc = true, dbIfUsed = false, KeepUserSort = false;
    bool AllowCreate = false, AllowCreateEmpty = false, AllowEdit = false, AllowDelete = false, SecondClickEdit = false;
    unsigned AppearanceOptions = 0;
    bool AutoScroll = false, EnableVisualStyles = true, MouseWheelEnabled = true, ReadOnly = false,
         TabLeaveControl = true, WantReturns = false, WantTabs = false;
    int FixedCols = 0, GridLinesStyle = 2, GridStyle = 0, HeaderStyle = 0, HomeEndBehaviour = 0,
        SelectionMoveDirection = 2, SortedStyle = 0;
    QString dbOnAfterSort, dbOnCellClick, dbOnCellDoubleClick, dbOnChange, dbOnClick, dbOnColumnResize, dbOnDoubleClick,
        dbOnEnter, dbOnExit, dbOnFooterClick, dbOnHeaderClick, dbOnHeaderDoubleClick, dbOnKeyDown, dbOnKeyPress,
        dbOnKeyUp, dbOnLoadProgress, dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp,
        dbOnApplyEditText, dbOnBeforeEdit, dbOnEditAccept, dbOnInputAccept, dbOnInputSelectCell, dbOnAfterRowMove,
        dbOnRowMove, dbOnResize, dbOnSortColumn;

    int defaultRowHeight() const;
    void setDefaultRowHeight(int h);
    QString caption() const { return m_caption; }
    void setCaption(const QString &c);
    int footerSize() const { return m_footerSize; }
    void setFooterSize(int h);
    int headerSize() const { return m_headerSize; }
    void setHeaderSize(int h);
    int inputSize() const { return m_inputSize; }
    void setInputSize(int h);
    int gridLinesColor() const { return m_gridLinesColor; }
    void setGridLinesColor(int c);
    bool hideScrollBar() const { return m_hideScrollBar; }
    void setHideScrollBar(bool on);
    int highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(int c);
    int inactiveSelectionColor() const { return m_inactiveSelectionColor; }
    void setInactiveSelectionColor(int c);
    int selectionColor() const { return m_selectionColor; }
    void setSelectionColor(int c);
    bool allowCreate() const { return AllowCreate; }
    void setAllowCreate(bool on);
    bool secondClickEdit() const { return SecondClickEdit; }
    void setSecondClickEdit(bool on);
    unsigned options() const { return m_options; }
    void setOptions(unsigned o);

Q_SIGNALS:
    // The grid-change event: a fill finished (the script procedure in dbOnChange).
    void OnChange();
    void OnCellClick(int column, int row);
    void OnCellDoubleClick(int column, int row);
    void OnHeaderClick(int column);
    void OnHeaderDoubleClick(int column);
    void OnFooterClick(int column);
    void OnColumnResize(int column);
    void OnSortColumn(int column, bool ascending);
    void OnAfterSort(int column);
    // The user changed a cell's value (for now: toggled a check box cell).
    void OnCellChange(int column, int row);
    void OnExpand(int row);
    // Around a row move: a handler may refuse it by clearing `accept`.
    void OnRowMove(int fromPos, int toPos, bool &accept);
    void OnAfterRowMove(int fromPos, int toPos);
    // Asked by the editing support through askBeforeEdit and the other entries below.
    void OnBeforeEdit(int column, int row, bool &accept);
    void OnApplyEditText(int column, int row, QString &value);
    void OnEditAccept(int column, int row, const QString &value, bool &accept);
    void OnInputAccept(bool &accept);
    void OnInputSelectCell(int column);

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Builds the menu's entries; a tree view builds its own.
    virtual void buildMenu();
    QAction *menuEntry(const QString &name) const;
    // Around hiding or showing many rows: the header records each change without placing
    // every section again (which made folding a large tree take time by the square of its
    // rows), and lays them out once at the end.
    void beginRowHiding();
    void endRowHiding();
    // Where Find starts when opened from the menu.
    int m_findMenuRow = 0;
    QMenu *m_menu = nullptr;

private:
    void restoreView(const View &v, bool search);
    void setUpFooters();
    void DoOnGridChange();
    void applyPalette();
    void layoutBars();
    void applyCollapsedRows();
    void remapColumns(const std::function<int(int)> &map);

    GridModel m_model;
    GridHeader *m_header = nullptr;
    GridFooterBar *m_footerBar = nullptr;
    QList<GridFooter> m_footers;
    QString m_caption;
    unsigned m_options = 0;
    int m_footerSize = 18, m_headerSize = 18, m_inputSize = 16;
    int m_gridLinesColor = -16777201, m_highlightedTextColor = -16777208, m_inactiveSelectionColor = -16777201,
        m_selectionColor = -16777203;
    bool m_hideScrollBar = true;
    int m_sortedColumn = -1;
    bool m_sortAscending = true;
    void applyEditTriggers();
    void footersChanged();
    static Queries &queries();
    void finishInputEditor(bool accept);
    View m_keptSort;                  // KeepUserSort: the user's sort across refills
    QStringList m_inputValues;        // the input row, by column
    int m_rowHiding = 0;              // nesting of beginRowHiding
    QWidget *m_inputEditor = nullptr; // the input row's open editor
    int m_inputColumn = -1;
    QDialog *m_find = nullptr;
    int m_findColumn = -1, m_findRow = 0;
    unsigned m_optionsBeforeFind = 0;
    QHash<int, double> m_footerValues; // footer values set by scripts, by column
};
