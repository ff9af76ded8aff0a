#pragma once
// The check box bound to a Boolean column: checked, unchecked, or grey (no value) when
// AllowGrayed is on.
//
// Visible effects: Caption, AllowGrayed, dbDefaultState (applied as the state), Alignment
// (taLeftJustify puts the caption left of the box), WordWrap (the caption breaks to the
// width). A click is raised whenever the state changes, by the user or by a program, as the
// platform's check box does.
#include "controls/ControlEvents.h"
#include "controls/DataField.h"

#include <QCheckBox>

class TdbCheckBox : public QCheckBox, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbTable MEMBER dbTable)
    Q_PROPERTY(QString dbField MEMBER dbField)
    Q_PROPERTY(QString dbIncremSearch MEMBER dbIncremSearch)
    Q_PROPERTY(int dbDefaultState READ defaultState WRITE setDefaultState)
    Q_PROPERTY(QString sqlValue READ sqlValue)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(bool AllowGrayed READ isTristate WRITE setTristate)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)
    Q_PROPERTY(int Alignment READ vclAlignment WRITE setVclAlignment)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
    Q_PROPERTY(int State READ vclState WRITE setVclState)

    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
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
    explicit TdbCheckBox(QWidget *parent = nullptr);

    // What record forms, button SQL and live searches ask of the control.
    bool boundColumn(QString *table, QString *field) const override;
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    void setDefault(const FieldScope &scope) override;
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    bool sqlPlaceholder(QString *out, const FieldScope &scope) override;
    Required checkRequired(const FieldScope &scope) override;
    void addSearch(SearchControls &out, const SearchScope &scope) override;
    bool reportValue(QString *value, const SearchScope &scope) const override;
    int liveSearchOn() const override;

    QString dbTable, dbField, dbIncremSearch;
    QString dbOnClick, dbOnEnter, dbOnExit, dbOnKeyDown, dbOnKeyPress, dbOnKeyUp, dbOnMouseDown, dbOnMouseEnter,
        dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp;

    // "1" checked, "0" unchecked, "NULL" grey.
    QString sqlValue() const;

    int defaultState() const { return m_defaultState; }
    void setDefaultState(int state);
    int vclState() const;
    void setVclState(int state);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    int vclAlignment() const { return m_alignment; }
    void setVclAlignment(int alignment);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateText();

    int m_defaultState = 0;
    QString m_caption;
    bool m_wordWrap = false;
    int m_alignment = 1; // taRightJustify: caption right of the box
};
