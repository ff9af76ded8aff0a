/*
 * Declares the counter edit as a QLineEdit that is also a DataField. Its VCL-style properties are
 * exposed to scripts through Q_PROPERTY, and its script procedure names are held as plain strings.
 * AutoSize, Alignment and BorderStyle go through setters that change the widget; AutoSelect is a
 * plain member that is read on focus, and the bevel values are only stored.
 */
#pragma once
// The counter edit: shows the record counter whose next value the save and new-record
// actions compute from dbTable and dbBeginValue. Digits only, read-only unless told.
//
// Visible effects: ReadOnly, Alignment, BorderStyle, AutoSize (height follows the font),
// AutoSelect. Stored without effect: BevelInner, BevelOuter, BevelKind.
#include "controls/ControlEvents.h"
#include "controls/DataField.h"

#include <QLineEdit>

class TdbEditCount : public QLineEdit, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbTable MEMBER dbTable)
    Q_PROPERTY(int dbBeginValue MEMBER dbBeginValue)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool AutoSelect MEMBER AutoSelect)
    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(QString Text READ text WRITE setText)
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
    // Emitted on every text change, including text that the data-field methods set.
    void OnChange();

public:
    explicit TdbEditCount(QWidget *parent = nullptr);

    // What record forms, button SQL and live searches ask of the control.
    void clearValue() override;
    // Fills the text from the record_count column, but only for a record of dbTable.
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    // Shows the next counter value; a SQL error is reported to the user and not thrown.
    void setDefault(const FieldScope &scope) override;
    // Adds record_count to the statement; it returns false and adds nothing when dbTable is empty.
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    bool sqlPlaceholder(QString *out, const FieldScope &scope) override;
    // Adds nothing while the text is empty.
    void addSearch(SearchControls &out, const SearchScope &scope) override;
    bool reportValue(QString *value, const SearchScope &scope) const override;

    // The table whose counter is shown and advanced; when it is empty, defaults and saving do
    // nothing.
    QString dbTable;
    // Passed to NextCounterValue with the table on each new number.
    int dbBeginValue = 0;
    // Read on focus; false drops the selection Qt made.
    bool AutoSelect = true;
    int BevelInner = 2, BevelOuter = 1, BevelKind = 0;
    QString dbOnChange, dbOnClick, dbOnDoubleClick, dbOnEnter, dbOnExit, dbOnKeyDown, dbOnKeyPress, dbOnKeyUp,
        dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp;

    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    int vclAlignment() const { return m_alignment; }
    void setVclAlignment(int alignment);
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_autoSize = true;
    // The VCL values as last set; after setBorderStyle, m_borderStyle holds only bsNone or
    // bsSingle.
    int m_alignment = 0;
    int m_borderStyle = 1;
};
