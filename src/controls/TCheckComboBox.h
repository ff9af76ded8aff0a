#pragma once
// A combo box that can show a check box in front of every entry (MultiSelect, a check list).
//
// Entries live in one list model (CheckComboModel) as parallel lists of texts, record ids and
// checked flags, so the flags stay in step with the entries by construction and a whole list
// is put in with a single model reset (no signal per row).
//
// Check-list mode: the text part is editable-style but read-only and shows Caption (the checked
// texts joined by ","); a left click on an entry or the space key toggles it while the list
// stays open, and closing the list selects nothing. Toggling the empty first entry
// (FirstEmptyItem) gives every other entry the same state. The combo then never has a current
// entry.
//
// AutoWidth: the dropped-down list is as wide as the widest entry text plus a scroll bar and
// its thumb, and never narrower than the control.
//
// Changes made by the program (filling, Clear, setting the current entry) raise no OnChange;
// the user's choice of an entry, typing, and the toggles do.
#include "controls/PackedTexts.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLineEdit;

class CheckComboModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit CheckComboModel(QObject *parent = nullptr) : QAbstractListModel(parent) { }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Replaces every entry in one reset; all flags start unchecked.
    void setEntries(PackedTexts texts, QList<qint64> ids);
    void append(const QString &text, qint64 id);
    void setText(int row, const QString &text);

    int size() const { return int(m_texts.size()); }
    QString text(int row) const { return m_texts.at(row); }
    QStringView textView(int row) const { return m_texts.view(row); }
    qint64 id(int row) const { return m_ids.at(row); }
    bool checked(int row) const { return m_checked.at(row) != 0; }
    // False when the row is out of range or the flag already had that state.
    bool setChecked(int row, bool on);
    // Sets the rows first..last with one change notice; false when none changed.
    bool setCheckedRange(int first, int last, bool on);
    const PackedTexts &texts() const { return m_texts; }
    const QList<qint64> &ids() const { return m_ids; }

    // Whether entries report a check state (check-list mode).
    void setCheckable(bool on);

private:
    PackedTexts m_texts;
    QList<qint64> m_ids;
    QList<char> m_checked;
    bool m_checkable = false;
};

class TCheckComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE setMultiSelect)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(int SelectedCount READ SelectedCount)
    Q_PROPERTY(bool AutoWidth READ AutoWidth WRITE setAutoWidth)

public:
    explicit TCheckComboBox(QWidget *parent = nullptr);

    bool MultiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool on);

    // Check list: the checked texts joined by "," (the empty first entry left out); otherwise
    // the selected entry's text, or empty.
    QString Caption() const;
    // Check list: unchecks all, then checks the entries named in the comma list (trimmed);
    // otherwise selects the first entry with that text (none when there is none).
    void setCaption(const QString &caption);
    // Checked entries, the empty first entry not counted. Always current (see Clear).
    int SelectedCount() const;

    bool AutoWidth() const { return m_autoWidth; }
    void setAutoWidth(bool on) { m_autoWidth = on; }
    // The width the dropped-down list gets with AutoWidth.
    int autoPopupWidth() const;

    // The indexed Checked property; out-of-range positions read false and are not written.
    Q_INVOKABLE bool Checked(int index) const;
    Q_INVOKABLE void setChecked(int index, bool on);
    bool isChecked(int index) const { return Checked(index); }
    // Gives every entry the state; when any flag changed, the caption is rebuilt and OnChange fires.
    Q_INVOKABLE void SetAllCheckBoxes(bool on);
    // What a click on an entry of the dropped-down check list does.
    void toggle(int index);

    // Empties the entries and all checked flags.
    Q_INVOKABLE virtual void Clear();

    // The first entry is the empty entry with id -1 (set through TdbComboBox::FirstEmptyItem).
    bool firstEmptyItem() const { return m_firstEmptyItem; }
    void setFirstEmptyItem(bool on) { m_firstEmptyItem = on; }

    CheckComboModel *entries() const { return m_model; }
    qint64 entryId(int index) const;

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void OnChange();
    void OnCloseUp();
    void OnDropDown();

protected:
    // Whether the style asks for an editable text (check lists always have one).
    void setEditableStyle(bool editable);
    bool editableStyle() const { return m_editableStyle; }
    void setAutoCompletion(bool on);
    bool autoCompletion() const { return m_autoComplete; }
    // Called when a new line edit was made for the editable text (style changes recreate it).
    virtual void lineEditCreated(QLineEdit *edit) { }
    // After the list closed (OnCloseUp has been raised).
    virtual void closedUp() { }
    // The user chose the entry (keyboard or list); raises OnChange unless overridden.
    virtual void userActivated(int index);
    // The user typed in the editable text (not in a check list); raises OnChange unless overridden.
    virtual void textEditedByUser(const QString &text);

    // While set, the program changes entries and selection: no OnChange.
    bool filling() const { return m_filling > 0; }
    struct FillBracket {
        explicit FillBracket(TCheckComboBox *c) : combo(c) { ++combo->m_filling; }
        ~FillBracket() { --combo->m_filling; }
        TCheckComboBox *combo;
    };
    // Selects by position without raising OnChange; -1 selects nothing.
    void selectIndex(int index);
    // The caption shown as the text of a check list.
    void showCaption();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyEditMode();
    // The flag alone is not enough: a child combo's list starts with a real entry (its refill
    // adds no empty one), and that entry must count like any other.
    bool firstIsEmptyEntry() const { return m_firstEmptyItem && m_model->size() > 0 && m_model->textView(0).isEmpty(); }

    CheckComboModel *m_model;
    QPointer<QLineEdit> m_edit;
    bool m_multiSelect = false;
    bool m_autoWidth = false;
    bool m_firstEmptyItem = false;
    bool m_editableStyle = false;
    bool m_autoComplete = true;
    int m_filling = 0;
};
