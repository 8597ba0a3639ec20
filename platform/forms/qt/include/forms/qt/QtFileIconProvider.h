#pragma once
// The open dialog's icons and file types, told from names alone. Qt's own provider asks
// the MIME database, which opens and reads a file whose name does not settle its type;
// closing that descriptor drops every POSIX lock the process holds on the file, and the
// process showing the dialog holds SQLite's locks on the host database beside the
// workbooks. So nothing here opens a file: a folder is a folder, a file's type comes from
// its extension, and the texts speak the user's language.
#include <QFileIconProvider>

namespace forms::qt {

class QtFileIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

}  // namespace forms::qt
