#pragma once
// The report designer window: the pages of a template with their bands and objects drawn at
// true size, a data tree whose fields and variables are dragged onto bands as memos, a
// property table for the selected objects, the report script, undo and redo, a preview
// that runs the engine on the template as it stands, and opening and saving .fr3 files.
//
//   reports::designer::DesignerSetup setup;
//   setup.folder = projectFolder + "Report/";
//   setup.data = reports::BufferResultSet(result);  // the dataset "Report"
//   reports::designer::RunReportDesigner(setup, owner);
#include "reports/ReportData.h"
#include "reports/designer/DesignDocument.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPair>
#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace reports::designer {

class PageCanvas;

struct DesignerSetup {
    QString folder;                      // where the open and save dialogs start: the project's Report folder
    QString file;                        // a template to open; empty: a new report with the designer's defaults
    std::shared_ptr<ReportDataSet> data; // the dataset "Report", for the data tree and preview
    // Report variables put under the " Components" category: name and value expression.
    QList<QPair<QString, QString>> components;
    bool withComponents = false; // replace the template's variables by `components`
};

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(const DesignerSetup &setup, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    DesignDocument &document() { return *m_doc; }
    // The view of the page shown now.
    PageCanvas *canvas() const;
    QTreeWidget *dataTree() const { return m_dataTree; }
    QTableWidget *properties() const { return m_properties; }
    QPlainTextEdit *scriptEditor() const { return m_script; }
    QTabWidget *pageTabs() const { return m_tabs; }
    // An action of the tool bar by object name ("save", "undo", "memoTool", "addTfrxMasterData"…).
    QAction *action(const QString &name) const;

    const QList<Node *> &selection() const { return m_selection; }
    void select(const QList<Node *> &nodes);
    // The band new bands follow and align acts on: the selected band, or the band of the
    // first selected object.
    Node *currentBand() const;

    bool openFile(const QString &path); // false after telling the user why
    bool saveFile(const QString &path);
    void addBand(const QString &className);
    void moveBand(int step); // -1 up, +1 down
    void deleteSelection();
    // Moves (dx, dy) or resizes (dw, dh) the selected objects as one undo step.
    void nudge(double dx, double dy, double dw, double dh);
    void align(const QString &how);
    // The memo editor for a memo's text, with expressions to insert; true when accepted.
    bool editMemoText(Node *memo);
    // Expressions the data tree offers, for the memo editor.
    QStringList expressions() const;
    // Writes the script editor's text into the template (one undo step) when it changed.
    void commitScript();
    void preview();

    // Creates a view (memo, line…) at `rect` (report pixels, relative to `parent`).
    Node *createView(const QString &className, Node *parent, const QRectF &rect, const QString &text = {});

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void buildUi();
    void rebuildPages();
    void rebuildDataTree();
    void refreshProperties();
    void propertyEdited(int row);
    void documentChanged();
    void updateTitle();
    bool askToSave(); // false: cancelled
    void newReport();
    void openReport();
    bool saveReport(bool askName);
    void editFont();
    void applyDataSetup();
    QAction *addAction(const QString &name, const QString &text, const QString &shortcut = {});

    DesignerSetup m_setup;
    DesignDocument *m_doc = nullptr;
    QList<Node *> m_selection;
    QTabWidget *m_tabs = nullptr;
    QTreeWidget *m_dataTree = nullptr;
    QTableWidget *m_properties = nullptr;
    QPlainTextEdit *m_script = nullptr;
    QLabel *m_status = nullptr;
    QList<QAction *> m_actions;
    QList<PageCanvas *> m_canvases;
    bool m_refreshing = false;
    bool m_editingProperty = false;
};

// Opens the designer modally; returns the template as it was when the window closed.
QByteArray RunReportDesigner(const DesignerSetup &setup, QWidget *owner);

// Colours as templates write them (a Delphi colour: decimal BGR, or a cl… name); invalid for
// "none" and for system colours.
QColor TemplateColor(const QString &text);
QString TemplateColorText(const QColor &color);

} // namespace reports::designer

class ResultSet;
// The "Report designer" menu entry: a new report in the project's Report folder, with the
// last report query's fields (when there was one) as the dataset "Report".
void OpenReportDesigner(QWidget *owner, ResultSet *data = nullptr);
