#pragma once
// A report template as read from its file: a tree of elements, each a class name with its
// attributes in file order and its owned children in Z-order. Every attribute is kept, also
// those the engine never reads, so that a template read and written again loses nothing; the
// engine reads what it needs through the typed helpers and builds its own run-time objects.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace reports {

struct Node {
    QString className; // element name: TfrxMemoView, TfrxMasterData, item, Datasets…
    QList<QPair<QString, QString>> attrs;
    std::vector<std::unique_ptr<Node>> children;

    // Attribute names compare without regard to case (files differ in spelling).
    const QString *find(QStringView name) const;
    bool has(QStringView name) const { return find(name) != nullptr; }
    QString attr(QStringView name, const QString &fallback = {}) const;
    void setAttr(const QString &name, const QString &value);
    QString name() const { return attr(u"Name"); }
    double number(QStringView name, double fallback = 0) const;
    int integer(QStringView name, int fallback = 0) const;
    bool boolean(QStringView name, bool fallback) const;

    Node *child(QStringView className) const;
    // The first node of that name in this subtree (depth first), this one included.
    Node *findByName(QStringView objectName);
    std::unique_ptr<Node> clone() const;
};

// Numbers as the designer wrote them: a decimal point or comma, an optional exponent,
// spaces ignored. False when the text is no number.
bool ParseTemplateNumber(QStringView text, double *value);

struct TemplateDataSet {
    QString dataSet; // the application's component name; informational
    QString name;    // the name expressions use
};

struct TemplateVariable {
    QString name;
    QString value;         // an expression in text form
    bool category = false; // a designer folder (name begins with a space); no value
};

struct ReportTemplate {
    QString fileName; // as given to the reader, for messages
    std::unique_ptr<Node> root;
    // An inherited template as written in its file (the parent merged into `root`), which
    // is what writing it back gives.
    std::unique_ptr<Node> fileRoot;
    // Gathered from <Datasets>/<Variables> or, in older files, the root's PropData.
    QList<TemplateDataSet> dataSets;
    QList<TemplateVariable> variables;
    QStringList warnings;

    QString script() const;
};

} // namespace reports
