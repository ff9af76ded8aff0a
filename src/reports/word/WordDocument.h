#pragma once
// A word-processing document edited in place: a .docx (Office Open XML) or .odt
// (OpenDocument text) package whose main part is held as an XML tree while everything else
// stays the bytes it was read as.
//
// The text is the word processor's view of the body: each paragraph followed by "\r", a tab
// "\t", a line break "\v" (a page break "\f"). Positions count UTF-16 characters of that
// text. Paragraphs inside tables count in document order; text boxes, notes, comments,
// deleted revisions and field codes do not count.
//
// Edits keep the formatting where they happen: text inserted at a position joins the run
// (the span) of the character there, or of the paragraph's last character at its end; a
// "\r" in inserted text splits the paragraph, the new one taking the paragraph's properties.
#include "reports/word/Package.h"
#include "reports/word/XmlTree.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace reports::word {

class WordDocument {
public:
    enum class Format { Docx, Odt };

    // Null with a message fit for the user in *error: missing file, not a document, damaged
    // package or XML.
    static std::unique_ptr<WordDocument> open(const QString &path, QString *error);
    // A new empty document (.docx).
    static std::unique_ptr<WordDocument> blank(Format format = Format::Docx);
    // A new document from a template (.dotx, .ott, or a plain .docx/.odt): its content, styles
    // and pictures, with the package marked as a document. The new document has no file.
    static std::unique_ptr<WordDocument> fromTemplate(const QString &path, QString *error);
    ~WordDocument();

    Format format() const { return m_format; }
    // The file it was opened from or last saved to (same format); empty for a new document.
    QString path() const { return m_path; }

    QString text() const;
    // The paragraphs' texts without their marks.
    QStringList paragraphs() const;
    // The word processor's find and replace: the first match, or every match when `all`,
    // letters matched without regard to case. A match lies within one paragraph and may run
    // across runs; the replacement takes the formatting of the run where the match starts.
    // "^p", "^t", "^l" and "^^" stand for a paragraph mark, a tab, a line break and "^".
    // True when the text was found.
    bool findAndReplace(const QString &find, const QString &replacement, bool all);
    // Inserts before the character at `pos` (0 .. length of text()); a position past the
    // last paragraph's text inserts at its end. False with the reason for a negative one.
    bool insert(int pos, const QString &text, QString *error);
    // At the end of the last paragraph.
    void append(const QString &text);
    // Adds the paragraphs after the last one; an empty last paragraph takes the first.
    void appendParagraphs(const QStringList &paragraphs);

    // True when the body holds what a text rendering cannot show (tables, pictures): their
    // names, for the message of a conversion.
    QStringList layoutNotKept() const;

    // Writes .docx, .odt or .pdf by the name's extension. The same format as the document
    // writes its package with only the main part changed and makes `path` the document's
    // file; the other writes a new package from the text. A PDF shows the text. *warning
    // says what a conversion could not carry over. False with the reason in *error; the
    // file on disk is then as it was.
    bool saveAs(const QString &path, QString *error, QString *warning);

private:
    struct Piece;
    struct Paragraph;
    struct Point {
        XmlNode *parent;
        int index;
    };
    enum class Atom { Tab, Break, PageBreak, Space };

    WordDocument() = default;
    bool load(Package package, QString *error, const QString &path);
    void index() const;
    void invalidate() const { m_indexed = false; }
    QString q(const char *local) const;
    QString nsText() const;

    bool isTextHolder(const XmlNode *n) const;
    XmlNode *holderText(XmlNode *n) const;
    std::unique_ptr<XmlNode> newHolder(const QString &text) const;
    std::unique_ptr<XmlNode> newAtom(Atom atom) const;
    XmlNode *ensureParagraph();
    const Paragraph &paragraphAt(int pos, int *offset) const;
    Point pointAt(int pos, bool forSplit);
    void insertPlain(int pos, const QString &text);
    void insertAtom(int pos, Atom atom);
    void splitParagraph(int pos);
    void removeRange(int from, int to);
    void insertText(int pos, const QString &text);
    void setPreserve(XmlNode *t) const;

    bool saveSame(const QString &path, QString *error);
    bool savePdf(const QString &path, QString *error) const;

    Format m_format = Format::Docx;
    QString m_path;
    Package m_package;
    QString m_mainPart;
    XmlTree m_tree;
    XmlNode *m_body = nullptr;
    QString m_prefix; // the prefix of the text namespace in the main part
    bool m_changed = false;
    mutable bool m_indexed = false;
    mutable std::vector<Paragraph> m_paragraphs;
};

// The paragraphs of a .docx, .odt or plain-text file; nothing, with the reason in *error,
// when it cannot be read.
std::optional<QStringList> ReadParagraphs(const QString &path, QString *error);

} // namespace reports::word
