#pragma once
// Qt's own texts (the open dialog, message box buttons, text boxes' context menus) in
// the user's language: the locale the messages follow is named by LC_ALL, else
// LC_MESSAGES, else LANG, as the C library reads them; C, POSIX or none means English.
#include <string>

namespace forms::qt {

// "zh_CN" for LANG=zh_CN.UTF-8; empty for the C locale.
std::string messagesLocaleName();
// Loads Qt's translations for that locale into the application, replacing any this
// function loaded before. Returns whether a translation is in use.
bool installQtTranslations();

}  // namespace forms::qt
