#pragma once
#include <QWidget>
// Window that shows a stored picture at full size.
class TfrmVornImageViewer : public QWidget {
    Q_OBJECT
public:
    explicit TfrmVornImageViewer(QWidget *parent = nullptr);
};
