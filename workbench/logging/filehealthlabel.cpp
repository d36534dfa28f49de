#include "filehealthlabel.h"

#include "filewritehealth.h"

#include <QDir>

FileHealthLabel::FileHealthLabel(QWidget *parent) : QLabel(parent)
{
    setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    hide();
}

void FileHealthLabel::showHealth(const FileWriteHealth &health)
{
    setText(health.text());
    setToolTip(QDir::toNativeSeparators(health.fileName()));
    setVisible(!text().isEmpty());
}
