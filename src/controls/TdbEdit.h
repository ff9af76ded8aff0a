#pragma once
// The text and number edit bound to one column.
//
// In number mode (dbCurrency or NumbersOnly) only digits, one decimal separator and a
// leading minus can be typed. With dbCurrency the number is shown with dbPrefix, dbAccuracy
// decimals (grouped with dbThousandSeparator) and dbSuffix while the edit has no focus, and
// bare while it is edited; pasting keeps only what makes a number.
//
// dbEditMask is a VCL edit mask, translated to a Qt input mask (EditMask.h lists what does
// not translate).
//
// Visible effects: ReadOnly, CharCase (typed, pasted and set text is upper- or lower-cased),
// MaxLength, PasswordChar (any character hides the text; the style's own mask character is
// shown), TextHint, Alignment, BorderStyle (bsNone removes the frame), AutoSize (the height
// follows the font), AutoSelect (the text is selected when focus arrives by keyboard).
// Stored without effect: BevelInner, BevelOuter, BevelKind (the frame is the style's),
// dbDefaultFontColor, dbDefaultFontStyle and dbDefaultCursor (kept for the change handler).
#include "controls/ControlEvents.h"
#include "controls/DataField.h"
#include "controls/EditMask.h"

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QString>

class TdbEdit : public QLineEdit, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbTable MEMBER dbTable)
    Q_PROPERTY(QString dbField MEMBER dbField)
    Q_PROPERTY(QString dbFilter MEMBER dbFilter)
    Q_PROPERTY(QString dbDefaultValue MEMBER dbDefaultValue)
    Q_PROPERTY(QString dbIncremSearch MEMBER dbIncremSearch)
    Q_PROPERTY(bool NumbersOnly MEMBER NumbersOnly)
    Q_PROPERTY(int dbDefaultFontColor MEMBER dbDefaultFontColor)
    Q_PROPERTY(int dbDefaultFontStyle MEMBER dbDefaultFontStyle)
    Q_PROPERTY(int dbDefaultCursor MEMBER dbDefaultCursor)
    Q_PROPERTY(bool IsEmpty READ isEmpty)
    Q_PROPERTY(QString sqlValue READ sqlValue)
    Q_PROPERTY(bool dbCurrency READ currency WRITE setCurrency)
    Q_PROPERTY(int dbAccuracy READ accuracy WRITE setAccuracy)
    Q_PROPERTY(QString dbSuffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QString dbPrefix READ prefix WRITE setPrefix)
    Q_PROPERTY(bool dbThousandSeparator READ thousandSeparator WRITE setThousandSeparator)
    Q_PROPERTY(QString DecimalSeparator READ decimalSeparatorText WRITE setDecimalSeparatorText)
    Q_PROPERTY(double Value READ value WRITE setValue)
    Q_PROPERTY(QString dbEditMask READ editMask WRITE setEditMask)
    Q_PROPERTY(QString EditMask READ editMask WRITE setEditMask)

    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool AutoSelect READ autoSelect WRITE setAutoSelect)
    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(int CharCase READ charCase WRITE setCharCase)
    Q_PROPERTY(int MaxLength READ vclMaxLength WRITE setVclMaxLength)
    Q_PROPERTY(QString PasswordChar READ passwordChar WRITE setPasswordChar)
    Q_PROPERTY(QString TextHint READ placeholderText WRITE setPlaceholderText)
    Q_PROPERTY(QString Text READ vclText WRITE setVclText)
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
    explicit TdbEdit(QWidget *parent = nullptr);

    // The look a change procedure may alter: what it sets of cursor, font and text colour
    // becomes the edit's own (kept across the web-address look).
    struct Look {
        Qt::CursorShape cursor;
        QFont font;
        QColor color;
    };
    Look look() const;
    void keepScriptLook(const Look &before);
    // A text that is a web address (http:// or https://) shows as a link: the hand cursor,
    // underlined, in the link colour; other text shows the edit's own look.
    void applyLinkLook();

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
    int liveSearchOn() const override;

    QString dbTable, dbField, dbFilter, dbDefaultValue, dbIncremSearch;
    bool NumbersOnly = false;
    int dbDefaultFontColor = 0;
    int dbDefaultFontStyle = 0;
    int dbDefaultCursor = 0;
    int BevelInner = 2; // bvRaised
    int BevelOuter = 1; // bvLowered
    int BevelKind = 0;  // bkNone
    QString dbOnChange, dbOnClick, dbOnDoubleClick, dbOnEnter, dbOnExit, dbOnKeyDown, dbOnKeyPress, dbOnKeyUp,
        dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp;

    bool numberMode() const { return m_currency || NumbersOnly; }

    // Whether the user entered nothing (an unfilled mask counts as nothing).
    bool isEmpty() const;
    QString sqlValue() const;
    // The edit's Value as a statement writes it for a field of that type: REAL and CURRENCY
    // with a point, INTEGER truncated; a null string for any other type.
    QString numberForField(const QString &fieldType) const;

    bool currency() const { return m_currency; }
    void setCurrency(bool on);
    int accuracy() const { return m_accuracy; }
    void setAccuracy(int decimals);
    QString prefix() const { return m_prefix; }
    void setPrefix(const QString &prefix);
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString &suffix);
    bool thousandSeparator() const { return m_thousandSeparator; }
    void setThousandSeparator(bool on);
    QChar decimalSeparator() const { return m_decimalSeparator; }
    void setDecimalSeparator(QChar separator);
    QString decimalSeparatorText() const { return QString(m_decimalSeparator); }
    void setDecimalSeparatorText(const QString &separator);

    double value() const;
    void setValue(double value);
    // Re-formats the shown number (currency edits, non-empty text).
    Q_INVOKABLE void Refresh();

    // The formatted text less prefix and suffix, with only digits, the first decimal
    // separator and a leading minus kept.
    QString StripNumberFormat(const QString &text, bool separatorSeen, bool minusForbidden) const;
    // Paste of a currency edit (what Ctrl+V and the context menu do).
    void pasteNumber(const QString &clipboardText);

    QString editMask() const { return m_editMask; }
    void setEditMask(const QString &mask);
    // What the edit shows with nothing typed; set when the mask is set.
    QString emptyMaskText() const { return m_emptyMaskText; }
    void setEmptyMaskText(const QString &text) { m_emptyMaskText = text; }

    bool autoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool on) { m_autoSelect = on; }
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    int charCase() const { return m_charCase; }
    void setCharCase(int charCase);
    int vclMaxLength() const { return m_maxLength; }
    void setVclMaxLength(int length);
    QString passwordChar() const { return m_passwordChar; }
    void setPasswordChar(const QString &c);
    // The text as the VCL gives it: with a mask, blanks are spaces, and the literals are
    // left out when the mask says so.
    QString vclText() const;
    void setVclText(const QString &text);
    int vclAlignment() const { return m_alignment; }
    void setVclAlignment(int alignment);
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString cased(const QString &text) const;
    void applyAutoSize();
    void setAlignmentKeepingVcl(int alignment);

    bool m_lookBoldBefore = false; // bold before the change procedure: a link keeps it
    bool m_currency = false;
    int m_accuracy = 2;
    QString m_prefix, m_suffix;
    bool m_thousandSeparator = false;
    QChar m_decimalSeparator;
    QString m_editMask;
    QtEditMask m_mask;
    QString m_emptyMaskText;
    bool m_autoSelect = true;
    bool m_autoSize = true;
    int m_charCase = 0;
    int m_maxLength = 0;
    QString m_passwordChar;
    int m_alignment = 0;
    int m_borderStyle = 1;
};

// Text to a double with the given decimal separator, as the VCL's StrToFloat reads it
// (blanks around, sign, digits, one separator, exponent). False when it does not convert.
bool VclStrToFloat(const QString &text, QChar decimalSeparator, double *value);
// A double in the shortest general form (15 significant digits) with the given separator.
QString VclFloatToStr(double value, QChar decimalSeparator);
