#pragma once
// Text files (.csv, .txt, Excel's "Unicode text") as the spreadsheet opens them: one
// sheet named after the file; the encoding found as TextDecoding.h says, the separator
// (comma, tab or semicolon) as Separator.h says; quoted fields with separators, quotes
// and line breaks. A field that reads as a number, percentage, date, time, boolean or
// error value of the current locale becomes one. Two exceptions keep a goods code
// intact: a number written with leading zeros ("000123") and one with more than 15
// significant digits stay text. A field beginning with "=" is text: formulas in a data
// file are not evaluated. An apostrophe before = + - @, a tab or a CR is the guard a
// writer puts before such a text: the field is the text after it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "com/Locale.h"
#include "excel/book/Book.h"
#include "excel/book/FileBytes.h"

namespace text {

// Reads the text into a book with one sheet of that name; throws cells::ReadError
// (NotAWorkbook) when the bytes are not text. Bytes that are neither UTF-8 nor UTF-16
// are read in `legacy` (an iconv name), by default the clerk's legacy code page.
std::unique_ptr<book::Book> read(std::span<const std::uint8_t> bytes, const std::string& sheetName,
                                 const com::LocaleInfo& locale = com::currentLocale());
// The same, of a file mapped: the pages of what is read are let go of as the reading goes on.
std::unique_ptr<book::Book> read(const book::FileBytes& file, const std::string& sheetName,
                                 const com::LocaleInfo& locale = com::currentLocale());
// A large text is read in chunks of whole records on several cores; `chunkBytes` other than
// 0 (tests use a few bytes, to cut at every record) cuts it so even when small or on one core.
std::unique_ptr<book::Book> read(std::span<const std::uint8_t> bytes, const std::string& sheetName,
                                 const com::LocaleInfo& locale, const std::string& legacy, std::size_t chunkBytes = 0);

// The sheet name the spreadsheet gives a text file: its stem, at most 31 characters.
std::string sheetNameFor(const std::string& path);

// One field as the spreadsheet types it; text cells go to the pool.
void addField(cells::Sheet& sheet, cells::StringPool& pool, std::uint32_t row, std::uint32_t column, std::string_view field,
              const com::LocaleInfo& locale);

}  // namespace text
