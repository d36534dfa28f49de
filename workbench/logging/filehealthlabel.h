#pragma once

#include "elidedlabel.h"

class FileWriteHealth;

// A status-bar label that shows a file's FileWriteHealth for as long as
// something went wrong with it, beside the changing status messages; add it
// with QStatusBar::addPermanentWidget. Hidden while all is well.
class FileHealthLabel : public ElidedLabel {
    Q_OBJECT
public:
    explicit FileHealthLabel(QWidget *parent = nullptr);

    void showHealth(const FileWriteHealth &health);
};
