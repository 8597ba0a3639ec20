/*
 * Picks a locale name from the environment and swaps the application's Qt translator to match; the
 * previous translator is dropped before the new one loads, so a failed load leaves neither
 * installed.
 */
#include "forms/qt/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <memory>

namespace forms::qt {

std::string messagesLocaleName() {
    std::string name;
    // A variable set to an empty string counts as unset, so the next one is tried.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            name = v;
            break;
        }
    }
    // language[_territory][.codeset][@modifier]
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") name.clear();
    return name;
}

bool installQtTranslations() {
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const std::string name = messagesLocaleName();
    if (name.empty()) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QString::fromStdString(name)), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // installTranslator takes no ownership, so the static pointer must keep the object alive for
    // later lookups.
    installed = std::move(translator);
    return true;
}

}  // namespace forms::qt
