#pragma once
#include <QDialog>
// The about box: the player's name and version, and an OK button.
class TfrmVornAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVornAbout(QWidget *parent = nullptr);
};
