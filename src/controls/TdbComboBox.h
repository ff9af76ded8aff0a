#pragma once
// The lookup combo box: lists the records of one table (dbGetTableName), shows for each a
// field or a template of fields in braces (dbField), and gives the record id of the chosen
// entry (dbItemID). On record forms it edits a foreign key; on search forms it is a search
// condition of a grid, single-choice or as a check list (MultiSelect).
//
// Two entry lists: the visible entries (the combo's model) and the stored entries (the full
// list last loaded). Loading fills both; the Searchable filter rebuilds the visible list from
// the stored one while the user types, and puts the full list back when the list closes.
//
// For the grid search and the dictionary refresh:
//   MultiSelect(), SelectedCount(), isChecked(i), FirstEmptyItem() — the check list; with
//     FirstEmptyItem the first entry is the empty one and is not counted;
//   count(), dbIndexToID(i) — the visible entries and their record ids (-1 for the empty one);
//   dbItemID() — the chosen record, -1 for none;
//   dbForeignKey, dbField, dbParentCombo — the settings, plain members;
//   dbGetTableName() — the listed table;
//   dbUpdate() — reload from the database.
//
// Style: csDropDown (0) and csSimple (1) give an editable text, csDropDownList (2) and the
// owner-draw styles (3, 4) a plain list. Searchable forces csDropDown without completion.
// Visible effects: DropDownCount (entries shown at once), AutoComplete (inline completion of
// the editable text), AutoDropDown (typing drops the list down), CharCase, MaxLength (of the
// editable text), TextHint. Stored without effect: AutoCloseUp, AutoCompleteDelay.
#include "controls/ControlEvents.h"
#include "controls/DataField.h"
#include "controls/TCheckComboBox.h"

#include <QString>

enum TComboBoxStyle : int {
    csDropDown = 0,
    csSimple = 1,
    csDropDownList = 2,
    csOwnerDrawFixed = 3,
    csOwnerDrawVariable = 4
};

class TdbComboBox : public TCheckComboBox, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbForeignKey MEMBER dbForeignKey)
    Q_PROPERTY(QString dbField MEMBER dbField)
    Q_PROPERTY(int dbDefaultID MEMBER dbDefaultID)
    Q_PROPERTY(bool dbSort MEMBER dbSort)
    Q_PROPERTY(QString dbParentCombo MEMBER dbParentCombo)
    Q_PROPERTY(QString dbIncremSearch MEMBER dbIncremSearch)
    Q_PROPERTY(QString dbFilter MEMBER dbFilter)
    Q_PROPERTY(bool FirstEmptyItem READ FirstEmptyItem WRITE setFirstEmptyItem)
    Q_PROPERTY(bool Searchable READ Searchable WRITE setSearchable)

    Q_PROPERTY(int DropDownCount READ maxVisibleItems WRITE setMaxVisibleItems)
    Q_PROPERTY(bool AutoCloseUp MEMBER AutoCloseUp)
    Q_PROPERTY(bool AutoComplete READ autoComplete WRITE setAutoComplete)
    Q_PROPERTY(int AutoCompleteDelay MEMBER AutoCompleteDelay)
    Q_PROPERTY(bool AutoDropDown MEMBER AutoDropDown)
    Q_PROPERTY(int CharCase READ charCase WRITE setCharCase)
    Q_PROPERTY(int MaxLength READ vclMaxLength WRITE setVclMaxLength)
    Q_PROPERTY(int Style READ comboStyle WRITE setComboStyle)
    Q_PROPERTY(QString TextHint READ textHint WRITE setTextHint)
    Q_PROPERTY(QString Text READ vclText WRITE setVclText)
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE selectIndex)

    Q_PROPERTY(QString dbGetTableName READ dbGetTableName)
    Q_PROPERTY(QString dbForeignKeyShort READ dbForeignKeyShort)
    Q_PROPERTY(qlonglong dbItemID READ dbItemID WRITE setDbItemID)
    Q_PROPERTY(QString sqlValue READ sqlValue)

    Q_PROPERTY(QString dbOnChange MEMBER dbOnChange)
    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnCloseUp MEMBER dbOnCloseUp)
    Q_PROPERTY(QString dbOnDoubleClick MEMBER dbOnDoubleClick)
    Q_PROPERTY(QString dbOnDropDown MEMBER dbOnDropDown)
    Q_PROPERTY(QString dbOnEnter MEMBER dbOnEnter)
    Q_PROPERTY(QString dbOnExit MEMBER dbOnExit)
    Q_PROPERTY(QString dbOnKeyDown MEMBER dbOnKeyDown)
    Q_PROPERTY(QString dbOnKeyPress MEMBER dbOnKeyPress)
    Q_PROPERTY(QString dbOnKeyUp MEMBER dbOnKeyUp)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)

    ORVANTA_CONTROL_EVENTS

public:
    explicit TdbComboBox(QWidget *parent = nullptr);

    // What record forms, button SQL and live searches ask of the control.
    void clearValue() override;
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    void setDefault(const FieldScope &scope) override;
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    bool sqlPlaceholder(QString *out, const FieldScope &scope) override;
    Required checkRequired(const FieldScope &scope) override;
    void addSearch(SearchControls &out, const SearchScope &scope) override;
    bool reportValue(QString *value, const SearchScope &scope) const override;

    QString dbForeignKey, dbField, dbParentCombo, dbIncremSearch, dbFilter;
    int dbDefaultID = 0;
    bool dbSort = false;
    bool AutoCloseUp = false;
    int AutoCompleteDelay = 500;
    bool AutoDropDown = false;
    QString dbOnChange, dbOnClick, dbOnCloseUp, dbOnDoubleClick, dbOnDropDown, dbOnEnter, dbOnExit, dbOnKeyDown,
        dbOnKeyPress, dbOnKeyUp, dbOnMouseEnter, dbOnMouseLeave;

    bool FirstEmptyItem() const { return firstEmptyItem(); }
    bool Searchable() const { return m_searchable; }
    // On: the style becomes csDropDown and completion goes off.
    void setSearchable(bool on);

    QString dbGetTableName() const;
    QString dbForeignKeyShort() const;
    // The record id of the selected entry; -1 when nothing is selected.
    qint64 dbItemID() const;
    // Clears the selection, then selects the first entry with that id (none for -1 or an
    // id not listed).
    void setDbItemID(qint64 id);
    // "NULL" for no record, else the id.
    QString sqlValue() const;

    // Reloads the list from the listed table (needs dbForeignKey and dbField). A failure shows
    // the error box and keeps the entries read before it.
    Q_INVOKABLE void dbUpdate();
    // Reloads the list from a statement: the "id" column gives the ids, the first other column
    // the texts. A failure shows the error box and leaves the list as it was.
    Q_INVOKABLE void dbSQLExecute(const QString &sql);
    // The change handling of a project's combo: its script procedure, the refill of the
    // chain of child combos, its search button (connected to OnChange by the loader).
    void runChangeHandling();
    // Shows record `id` in a child combo, its parents following.
    void showLinkedValue(qint64 id);
    // The combo shows; the queries (the fills above and the chain of child combos) are the
    // lookup-fill action's (actions/LookupFill), installed once at start-up.
    struct Queries {
        void (*update)(TdbComboBox &combo) = nullptr;
        void (*freeSql)(TdbComboBox &combo, const QString &sql) = nullptr;
        void (*changed)(TdbComboBox &combo) = nullptr;
        void (*showLinked)(TdbComboBox &combo, qint64 id) = nullptr;
    };
    static void setQueries(const Queries &queries);
    // Selects the visible entry at a position (-1: none), as a fill ends.
    using TCheckComboBox::selectIndex;
    // The error box of a failed fill: the message, the component, and the offer to show the
    // statement (`fromScript`: the fill a script asked for with dbSQLExecute).
    void showError(const QString &message, const QString &sql, bool fromScript);
    // Appends to the visible and the stored list.
    Q_INVOKABLE void dbAddRecord(qint64 id, const QString &text);
    // Change or remove the first visible entry with the id; the stored list keeps it.
    Q_INVOKABLE void dbEditRecord(qint64 id, const QString &text);
    Q_INVOKABLE void dbDeleteRecord(qint64 id);
    // The record id of the visible entry at a position; -1 outside the list.
    Q_INVOKABLE qint64 dbIndexToID(int index) const { return entryId(index); }
    // Empties the visible and the stored list and all checked flags.
    Q_INVOKABLE void Clear() override;
    // Raises OnChange (the combo-change handling of the main form is connected to it).
    Q_INVOKABLE void DoOnChange() { emit OnChange(); }

    // The project form the combo sits on (the window when it is on no project form); the
    // combos a chain walks and the buttons it clicks are looked up there.
    QWidget *ownerForm() const;

    // Puts entries into both lists in one go (the chain of child combos fills through this).
    // Nothing is selected afterwards.
    void setStoredEntries(PackedTexts texts, QList<qint64> ids);
    const PackedTexts &storedTexts() const { return m_storedTexts; }
    const QList<qint64> &storedIds() const { return m_storedIds; }

    bool autoComplete() const { return autoCompletion(); }
    void setAutoComplete(bool on) { setAutoCompletion(on); }
    int charCase() const { return m_charCase; }
    void setCharCase(int charCase);
    int vclMaxLength() const { return m_maxLength; }
    void setVclMaxLength(int length);
    int comboStyle() const { return m_style; }
    void setComboStyle(int style);
    QString textHint() const { return m_textHint; }
    void setTextHint(const QString &hint);
    // The editable text, or the selected entry's text for a plain list.
    QString vclText() const;
    void setVclText(const QString &text);

protected:
    void lineEditCreated(QLineEdit *edit) override;
    void closedUp() override;
    void userActivated(int index) override;
    void textEditedByUser(const QString &text) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The visible list rebuilt from the stored one under the typed filter text (all of it
    // when there is none); the chosen record stays chosen when it is still listed.
    void applyFilter();
    void endSearch();
    QString cased(const QString &text) const;

    PackedTexts m_storedTexts;
    QList<qint64> m_storedIds;
    bool m_searchable = false;
    int m_style = csDropDownList;
    int m_charCase = 0;
    int m_maxLength = 0;
    QString m_textHint;
    ControlEventFilter *m_events = nullptr;

    // Searchable: the text typed since the list was last full, the record chosen before (or
    // while) filtering, and a close-up whose work waits for the platform's own choice.
    QString m_filterText;
    bool m_filtering = false;
    qint64 m_chosenId = -1;
    bool m_closeUpPending = false;
};
