#pragma once
// The multi-line text bound to one column. Ctrl+A selects the whole text.
//
// Visible effects: ReadOnly, CharCase, MaxLength (typing and pasting stop at it; a text set by a program is kept
// whole), ScrollBars, WantReturns (false: Enter is left to the window, e.g. its default button), WantTabs (false: Tab
// moves the focus), WordWrap, HideSelection (false keeps the selection highlighted without focus), Alignment,
// BorderStyle. Stored without effect: BevelInner, BevelOuter, BevelKind.
#include "controls/ControlEvents.h"
#include "controls/DataField.h"

#include <QPlainTextEdit>

class TdbMemo : public QPlainTextEdit, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbTable MEMBER dbTable)
    Q_PROPERTY(QString dbField MEMBER dbField)
    Q_PROPERTY(QString dbDefaultValue MEMBER dbDefaultValue)
    Q_PROPERTY(QString sqlValue READ sqlValue)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(int CharCase READ charCase WRITE setCharCase)
    Q_PROPERTY(bool HideSelection READ hideSelection WRITE setHideSelection)
    Q_PROPERTY(int MaxLength READ maxLength WRITE setMaxLength)
    Q_PROPERTY(int ScrollBars READ scrollBars WRITE setScrollBars)
    Q_PROPERTY(QString Text READ toPlainText WRITE setText)
    Q_PROPERTY(bool WantReturns MEMBER WantReturns)
    Q_PROPERTY(bool WantTabs READ wantTabs WRITE setWantTabs)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)
    Q_PROPERTY(int Alignment READ vclAlignment WRITE setVclAlignment)
    Q_PROPERTY(int BevelInner MEMBER BevelInner)
    Q_PROPERTY(int BevelOuter MEMBER BevelOuter)
    Q_PROPERTY(int BevelKind MEMBER BevelKind)
    Q_PROPERTY(int BorderStyle READ borderStyle WRITE setBorderStyle)

    Q_PROPERTY(QString dbOnChange MEMBER dbOnChange)
    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnDoubleClick MEMBER dbOnDoubleClick)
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

Q_SIGNALS:
    void OnChange();

public:
    explicit TdbMemo(QWidget *parent = nullptr);

    // What record forms, button SQL and live searches ask of the control.
    bool boundColumn(QString *table, QString *field) const override;
    void clearValue() override;
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    void setDefault(const FieldScope &scope) override;
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    bool sqlPlaceholder(QString *out, const FieldScope &scope) override;
    Required checkRequired(const FieldScope &scope) override;
    void addSearch(SearchControls &out, const SearchScope &scope) override;
    bool reportValue(QString *value, const SearchScope &scope) const override;

    QString dbTable, dbField, dbDefaultValue;
    bool WantReturns = true;
    int BevelInner = 2, BevelOuter = 1, BevelKind = 0;
    QString dbOnChange, dbOnClick, dbOnDoubleClick, dbOnEnter, dbOnExit, dbOnKeyDown, dbOnKeyPress, dbOnKeyUp,
        dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp;

    QString sqlValue() const;
    void setText(const QString &text);

    int charCase() const { return m_charCase; }
    void setCharCase(int charCase);
    bool hideSelection() const { return m_hideSelection; }
    void setHideSelection(bool on);
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length);
    int scrollBars() const { return m_scrollBars; }
    void setScrollBars(int bars);
    bool wantTabs() const { return !tabChangesFocus(); }
    void setWantTabs(bool on) { setTabChangesFocus(!on); }
    bool wordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void setWordWrap(bool on);
    int vclAlignment() const { return m_alignment; }
    void setVclAlignment(int alignment);
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void enforceLimits();
    void showSelectionWithoutFocus(bool show);

    int m_charCase = 0;
    bool m_hideSelection = true;
    int m_maxLength = 0;
    int m_scrollBars = 0;
    int m_alignment = 0;
    int m_borderStyle = 1;
    bool m_adjusting = false;
    bool m_userInput = false; // MaxLength limits typing and pasting, not a program's text
};
