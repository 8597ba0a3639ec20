#include "forms/qt/QtFileIconProvider.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>

namespace forms::qt {

namespace {

// By the name's extension only (MatchExtension never reads the file).
QMimeType mimeByName(const QFileInfo& info) {
    return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

// Qt's text in the user's language: the translations carry it under the context it had
// before the provider moved to QtGui, and some under the new one only.
QString translated(const char* text) {
    for (const char* context : {"QAbstractFileIconProvider", "QFileSystemModel", "QFileDialog"}) {
        const QString t = QCoreApplication::translate(context, text);
        if (t != QLatin1String(text)) return t;
    }
    return QString::fromLatin1(text);
}

}  // namespace

QIcon QtFileIconProvider::icon(const QFileInfo& info) const {
    if (info.isRoot()) return icon(Drive);
    if (info.isDir()) return icon(Folder);
    const QMimeType mime = mimeByName(info);
    if (!mime.isDefault()) {
        const QIcon themed = QIcon::fromTheme(mime.iconName());
        if (!themed.isNull()) return themed;
    }
    return icon(File);
}

QString QtFileIconProvider::type(const QFileInfo& info) const {
    if (info.isRoot()) return translated("Drive");
    if (info.isDir()) return translated("Folder");
    const QMimeType mime = mimeByName(info);
    if (!mime.isDefault()) return mime.comment();
    // As Qt names a file it knows nothing of: by its extension, else just a file.
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? translated("File") : translated("%1 File").arg(suffix);
}

}  // namespace forms::qt
