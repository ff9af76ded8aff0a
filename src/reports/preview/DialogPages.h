#pragma once
// A template's dialog page (its parameter form) as a Qt dialog: labels, edits, memos, check
// boxes, radio buttons, combo boxes, date edits and buttons at their places. OK writes what the
// user chose back into the controls' properties, where the report's expressions and script
// read them (Edit1.Text, CheckBox1.Checked, DateEdit1.Date, ComboBox1.ItemIndex).
namespace reports {

struct Node;

// Shows the page modally; false when the user cancelled (a Cancel button, Escape, closing).
bool ShowDialogPage(Node &page);

} // namespace reports
