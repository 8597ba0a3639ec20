#pragma once
// The value tests' locale on Windows: the user's default locale as the system names it
// (GetUserDefaultLocaleName), looked up in the locale table. The environment is not
// read: LANG exists on Windows only under Wine.
#include <string>
#include <string_view>

#include "com/Locale.h"

namespace forms::win32 {

// "zh-CN" -> "zh_CN"; a script subtag is dropped ("zh-Hans-CN" -> "zh_CN"), as is a
// sort order ("de-DE_phoneb" -> "de_DE").
std::string tableNameOf(std::string_view windowsName);
// The user's locale name as the system gives it ("zh-CN"), empty when it gives none.
std::string userLocaleName();
// Installs the conventions of the user's locale with com::setCurrentLocale and returns them.
com::LocaleInfo installUserLocale();

}  // namespace forms::win32
