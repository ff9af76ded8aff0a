#pragma once
// The action button. Its db... properties configure the action the main form runs on a
// click (search, show, save, new, delete, SQL, reports, forms, spreadsheet).
//
// Visible effects: Caption, Style (a command link shows CommandLinkHint as a second line in
// a smaller font), dbIconName (one of the twelve pictures), ImageAlignment (icon left,
// right, above or centred behind the caption), WordWrap (the caption breaks to the width),
// Cancel (Esc anywhere in the window presses the button) and Default (Enter anywhere in
// the window presses it, unless the focused control takes Enter itself, e.g. a memo).
// Stored without effect: a split button (Style 2) looks like a push button, since it has no
// menu to drop down.
#include "controls/ControlEvents.h"

#include <QPushButton>
#include <QString>

class QShortcut;

enum TActionDbType : int {
    adbNone = 0,
    adbSearch,
    adbNewRecord,
    adbSaveRecord,
    adbShowRecord,
    adbDelete,
    adbSQL,
    adbReportNoSQL,
    adbReport,
    adbShowForm,
    adbCloseForm,
    adbGridToExcel
};
enum TReportOpenIn : int {
    rpoPreview = 0,
    rpoPrint,
    rpoPrintQuick,
    rpoExcel,
    rpoWord,
    rpoPDF,
    rpoHTML,
    rpoODT,
    rpoODS,
    rpoJPEG,
    rpoTIFF,
    rpoDesigner
};
enum TButtonStyle : int { bsPushButton = 0, bsCommandLink = 1, bsSplitButton = 2 };
enum TImageAlignment : int { iaLeft = 0, iaRight = 1, iaTop = 2, iaBottom = 3, iaCenter = 4 };

class TdbButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(int dbActionType MEMBER dbActionType)
    Q_PROPERTY(QString dbListControls MEMBER dbListControls)
    Q_PROPERTY(QString dbListFields MEMBER dbListFields)
    Q_PROPERTY(QString dbListFieldsNames MEMBER dbListFieldsNames)
    Q_PROPERTY(QString dbListFooters MEMBER dbListFooters)
    Q_PROPERTY(QString dbResultControl MEMBER dbResultControl)
    Q_PROPERTY(QString dbGeneralTable MEMBER dbGeneralTable)
    Q_PROPERTY(QString dbFormName MEMBER dbFormName)
    Q_PROPERTY(int dbGeneralTableId MEMBER dbGeneralTableId)
    Q_PROPERTY(QString dbCustomOrderBy MEMBER dbCustomOrderBy)
    Q_PROPERTY(QString dbSortField MEMBER dbSortField)
    Q_PROPERTY(bool dbSortAsc MEMBER dbSortAsc)
    Q_PROPERTY(QString dbParentTable MEMBER dbParentTable)
    Q_PROPERTY(int dbParentTableId MEMBER dbParentTableId)
    Q_PROPERTY(bool dbDoCloseForm MEMBER dbDoCloseForm)
    Q_PROPERTY(bool dbConfirmDelete MEMBER dbConfirmDelete)
    Q_PROPERTY(bool dbCloseFormAfterSave MEMBER dbCloseFormAfterSave)
    Q_PROPERTY(bool dbCheckNotNull MEMBER dbCheckNotNull)
    Q_PROPERTY(bool dbDontResetID MEMBER dbDontResetID)
    Q_PROPERTY(QString dbSQL MEMBER dbSQL)
    Q_PROPERTY(QString dbReportFile MEMBER dbReportFile)
    Q_PROPERTY(int dbReportOpenIn MEMBER dbReportOpenIn)
    Q_PROPERTY(QString dbIconName READ iconName WRITE setIconName)
    Q_PROPERTY(QString dbGetSqlStatement MEMBER dbGetSqlStatement)
    Q_PROPERTY(QString dbFilter MEMBER dbFilter)

    Q_PROPERTY(int Style READ buttonStyle WRITE setButtonStyle)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(bool Cancel READ isCancel WRITE setCancel)
    Q_PROPERTY(bool Default READ isDefaultButton WRITE setDefaultButton)
    Q_PROPERTY(int ImageAlignment READ imageAlignment WRITE setImageAlignment)
    Q_PROPERTY(QString CommandLinkHint READ commandLinkHint WRITE setCommandLinkHint)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)
    Q_PROPERTY(int ImageMargin READ imageMargin WRITE setImageMargin)

    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnAfterClick MEMBER dbOnAfterClick)
    Q_PROPERTY(QString dbOnEnter MEMBER dbOnEnter)
    Q_PROPERTY(QString dbOnExit MEMBER dbOnExit)
    Q_PROPERTY(QString dbOnKeyDown MEMBER dbOnKeyDown)
    Q_PROPERTY(QString dbOnKeyPress MEMBER dbOnKeyPress)
    Q_PROPERTY(QString dbOnKeyUp MEMBER dbOnKeyUp)
    Q_PROPERTY(QString dbOnMouseDown MEMBER dbOnMouseDown)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)
    Q_PROPERTY(QString dbOnMouseMove MEMBER dbOnMouseMove)
    Q_PROPERTY(QString dbOnMouseUp MEMBER dbOnMouseUp)

    ORVANTA_CONTROL_EVENTS

public:
    explicit TdbButton(QWidget *parent = nullptr);

    int dbActionType = adbSearch;
    QString dbListControls, dbListFields, dbListFieldsNames, dbListFooters, dbResultControl, dbGeneralTable, dbFormName;
    int dbGeneralTableId = 0;
    QString dbCustomOrderBy, dbSortField;
    bool dbSortAsc = true;
    QString dbParentTable;
    int dbParentTableId = -1;
    bool dbDoCloseForm = true;
    bool dbConfirmDelete = false;
    bool dbCloseFormAfterSave = true;
    bool dbCheckNotNull = false;
    bool dbDontResetID = false;
    QString dbSQL, dbReportFile;
    int dbReportOpenIn = rpoPreview;
    QString dbGetSqlStatement, dbFilter;
    QString dbOnClick, dbOnAfterClick, dbOnEnter, dbOnExit, dbOnKeyDown, dbOnKeyPress, dbOnKeyUp, dbOnMouseDown,
        dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp;

    QString iconName() const { return m_iconName; }
    // Exact names choose a picture; "none" removes it; any other name is stored and keeps
    // the current picture.
    void setIconName(const QString &name);
    int iconIndex() const { return m_iconIndex; } // -1: no picture

    int buttonStyle() const { return m_style; }
    void setButtonStyle(int style);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    bool isCancel() const { return m_cancel; }
    void setCancel(bool on);
    bool isDefaultButton() const { return m_default; }
    void setDefaultButton(bool on);
    int imageAlignment() const { return m_imageAlignment; }
    void setImageAlignment(int alignment);
    QString commandLinkHint() const { return m_commandLinkHint; }
    void setCommandLinkHint(const QString &hint);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    int imageMargin() const { return m_imageMargin; }
    void setImageMargin(int margin);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool customPaint() const;
    void updateLook();

    QString m_iconName = QStringLiteral("none");
    int m_iconIndex = -1;
    int m_style = bsPushButton;
    QString m_caption;
    bool m_cancel = false;
    bool m_default = false;
    int m_imageAlignment = iaLeft;
    QString m_commandLinkHint;
    bool m_wordWrap = false;
    int m_imageMargin = 1;
    QShortcut *m_cancelKey = nullptr;
    QShortcut *m_defaultKeys[2] = {nullptr, nullptr};
};
