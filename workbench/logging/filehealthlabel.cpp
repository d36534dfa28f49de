/*
 * A red, bold status label that shows a FileWriteHealth text and hides itself while that text is
 * empty.
 */
#include "filehealthlabel.h"

#include "filewritehealth.h"

#include <QDir>

FileHealthLabel::FileHealthLabel(QWidget *parent) : ElidedLabel(parent)
{
    setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    hide();
}

// The tooltip also names the file.
void FileHealthLabel::showHealth(const FileWriteHealth &health)
{
    setText(health.text());
    setToolTip(QStringLiteral("%1\n%2").arg(health.text(), QDir::toNativeSeparators(health.fileName())));
    setVisible(!text().isEmpty());
}
