#include "excel/OpenWorkbook.h"

#include "com/Locale.h"
#include "excel/book/FileBytes.h"
#include "excel/text/TextReader.h"
#include "excel/encryption/EncryptedPackage.h"
#include "excel/ods/OdsReader.h"
#include "excel/xls/CompoundFile.h"
#include "excel/cells/ReadError.h"
#include "excel/xlsb/XlsbReader.h"
#include "excel/xlsx/XlsxReader.h"
#include "excel/zipxml/ZipArchive.h"

#include <optional>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace excel {

namespace {

bool isXlsContent(std::span<const std::uint8_t> b) {
    if (xls::CompoundFile::hasSignature(b)) return true;  // also an encrypted package, which the reader refuses
    if (b.size() < 4) return false;
    std::uint16_t id = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    std::uint16_t len = static_cast<std::uint16_t>(b[2] | (b[3] << 8));
    return (id == 0x0009 || id == 0x0209 || id == 0x0409 || id == 0x0809) && len >= 4 && len <= 32;
}

std::unique_ptr<book::Book> readPackage(std::span<const std::uint8_t> bytes) {
    zipxml::ZipArchive archive(bytes);
    if (const std::string main = xlsx::workbookPart(archive); !main.empty())
        return xlsb::isBinaryWorkbook(archive, main) ? xlsb::read(archive, main) : xlsx::read(archive);
    if (ods::isSpreadsheet(archive)) return ods::read(archive);
    throw cells::ReadError(cells::ErrorKind::NotAWorkbook, "a zip archive that is neither a workbook nor a spreadsheet");
}

std::unique_ptr<book::Book> readOther(const book::FileBytes& file, const std::string& path) {
    if (zipxml::ZipArchive::hasSignature(file.bytes())) return readPackage(file.bytes());
    return text::read(file, text::sheetNameFor(path));
}

// A compound file holding an encrypted package: the package it holds, opened with the
// default password; nullptr for any other compound file.
std::unique_ptr<book::Book> readIfEncryptedPackage(std::span<const std::uint8_t> bytes) {
    if (!encryption::isEncryptedPackage(bytes)) return nullptr;
    const std::vector<std::uint8_t> package = encryption::decryptPackage(bytes);
    if (!zipxml::ZipArchive::hasSignature(package)) cells::damaged("the decrypted package is not a zip archive");
    return readPackage(package);
}

}  // namespace

std::unique_ptr<book::Book> openWorkbook(const std::string& path) {
    {
        book::FileBytes file(path);
        if (!isXlsContent(file.bytes())) return readOther(file, path);
        if (auto book = readIfEncryptedPackage(file.bytes())) return book;
    }
    // The .xls reader maps the file itself and reads its stream in place.
    return book::Book::fromXls(xls::BiffWorkbook::open(path));
}

namespace {

#if !defined(_WIN32)
// What tells one state of a file from another without reading it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    static FileIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
            modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
            changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The identity of a regular file that can be opened for reading now; none otherwise (the
// ordinary open then says why). A named pipe is never opened here, so nothing waits.
std::optional<FileIdentity> readableFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat opened {};
    const bool ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(fd);
    if (!ok) return std::nullopt;
    return FileIdentity::of(opened);
}

// Per thread: the wizard's two opens are made on one thread, and a workbook's sheets
// remember where their last lookup was, so one workbook is not handed to two threads.
struct LastBook {
    std::string path;
    std::string locale;  // a text file's numbers and dates are read by the current locale
    FileIdentity identity;
    std::shared_ptr<const book::Book> held;  // until reused once
    std::weak_ptr<const book::Book> seen;    // after that, while its users hold it
};

LastBook& lastBook() {
    thread_local LastBook last;
    return last;
}
#endif

}  // namespace

std::shared_ptr<const book::Book> openWorkbookShared(const std::string& path) {
#if defined(_WIN32)
    return openWorkbook(path);
#else
    LastBook& last = lastBook();
    const std::optional<FileIdentity> before = readableFile(path);
    const std::string& locale = com::currentLocale().name;
    if (before && path == last.path && locale == last.locale && *before == last.identity) {
        std::shared_ptr<const book::Book> book = last.held ? std::move(last.held) : last.seen.lock();
        last.held.reset();
        if (book) return book;
    }
    std::shared_ptr<const book::Book> book = openWorkbook(path);
    // Kept only when the file is the same after reading as before it: a file written to
    // while it was read is read afresh next time.
    const std::optional<FileIdentity> after = before ? readableFile(path) : std::nullopt;
    last.held.reset();
    last.seen.reset();
    last.path.clear();
    if (before && after && *before == *after) {
        last.path = path;
        last.locale = locale;
        last.identity = *after;
        last.held = book;
        last.seen = book;
    }
    return book;
#endif
}

}  // namespace excel
