#include "excel/xls/Workbook.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "com/AsciiText.h"
#include "excel/xls/CodePage.h"
#include "excel/xls/CompoundFile.h"
#include "excel/xls/DateFormat.h"
#include "excel/xls/Rk.h"
#include "excel/xls/SharedStrings.h"

namespace xls {

namespace rec {
constexpr std::uint16_t Bof2 = 0x0009, Bof3 = 0x0209, Bof4 = 0x0409, Bof = 0x0809, Eof = 0x000A;
constexpr std::uint16_t FilePass = 0x002F, CodePage = 0x0042, DateMode = 0x0022;
constexpr std::uint16_t Format2 = 0x001E, Format = 0x041E;
constexpr std::uint16_t Xf2 = 0x0043, Xf3 = 0x0243, Xf4 = 0x0443, Xf = 0x00E0, Ixfe = 0x0044;
constexpr std::uint16_t BoundSheet = 0x0085, Sst = 0x00FC, Continue = 0x003C;
constexpr std::uint16_t LabelSst = 0x00FD, Label2 = 0x0004, Label = 0x0204, RString = 0x00D6;
constexpr std::uint16_t Integer2 = 0x0002, Number2 = 0x0003, Number = 0x0203, Rk = 0x027E, MulRk = 0x00BD;
constexpr std::uint16_t BoolErr2 = 0x0005, BoolErr = 0x0205;
constexpr std::uint16_t Formula = 0x0006, Formula3 = 0x0206, Formula4 = 0x0406;
constexpr std::uint16_t String2 = 0x0007, String = 0x0207;
// Records that stay in the clear in an encrypted stream.
constexpr std::uint16_t UsrExcl = 0x0194, FileLock = 0x0195, InterfaceHdr = 0x00E1, RrdInfo = 0x0196, RrdHead = 0x0138;
}  // namespace rec

namespace {

bool isBof(std::uint16_t id) { return id == rec::Bof || id == rec::Bof2 || id == rec::Bof3 || id == rec::Bof4; }

struct Record {
    std::uint16_t id = 0;
    Bytes body;
    std::size_t dataOffset = 0;  // stream offset of the body
};

// Steps through the records of a stream. A record whose size runs past the end of
// the stream is cut at the end, as other readers do with truncated files.
class RecordWalker {
public:
    RecordWalker(Bytes stream, std::size_t pos) : s_(stream), pos_(pos) {}
    bool next(Record& r) {
        if (pos_ + 4 > s_.size()) return false;
        r.id = le16(&s_[pos_]);
        std::size_t len = le16(&s_[pos_ + 2]);
        r.dataOffset = pos_ + 4;
        len = std::min(len, s_.size() - r.dataOffset);
        r.body = s_.subspan(r.dataOffset, len);
        pos_ = r.dataOffset + len;
        return true;
    }
    bool peek(Record& r) const {
        RecordWalker copy = *this;
        return copy.next(r);
    }
    std::size_t pos() const { return pos_; }

private:
    Bytes s_;
    std::size_t pos_;
};

int errorNumber(std::uint8_t code) { return 2000 + code; }

}  // namespace

bool serialToOleDate(double serial, bool date1904, double& ole) {
    if (!(serial >= 0)) return false;  // negative or NaN: the spreadsheet shows no date
    if (date1904)
        ole = serial + 1462;
    else if (serial < 1)
        ole = serial;  // a time of day only
    else if (serial < 60)
        ole = serial + 1;  // before the 29 February 1900 that never was
    else
        ole = serial;
    return ole < 2958466;  // after 9999-12-31 there is no date to show
}

class Workbook::Reader {
public:
    Reader(Workbook& wb, Bytes stream, std::string password, std::string fallbackName)
        : wb_(wb), stream_(stream), password_(std::move(password)), fallbackName_(std::move(fallbackName)) {}

    void run() {
        Record bof;
        RecordWalker w(stream_, 0);
        if (!w.next(bof) || !isBof(bof.id))
            throw XlsError(ErrorKind::NotAWorkbook, "the stream does not begin with BOF");
        std::uint16_t type = bof.body.size() >= 4 ? le16(bof.body.data() + 2) : 0;
        if (bof.id != rec::Bof) {
            wb_.biff_ = bof.id == rec::Bof2 ? 2 : bof.id == rec::Bof3 ? 3 : 4;
            if (bof.id == rec::Bof4 && type == 0x0100)
                throw XlsError(ErrorKind::OldFormat, "BIFF4 workbooks are not supported");
            readLoneSheet();
            return;
        }
        std::uint16_t version = bof.body.size() >= 2 ? le16(bof.body.data()) : 0;
        wb_.biff_ = (version >= 0x0500 && version < 0x0600) ? 5 : 8;
        if (type == 0x0010 || type == 0x0020 || type == 0x0040) {  // a sheet without workbook globals
            readLoneSheet();
            return;
        }
        readGlobals(w);
        // Sheets are read in stream order and may not overlap: two names for one
        // substream (or one inside another) would make the work grow with their count.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < bounds_.size(); ++i)
            if (bounds_[i].type == 0) order.push_back(i);  // charts, macro sheets and modules are not worksheets
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return bounds_[a].pos < bounds_[b].pos; });
        for (std::size_t i : order) starts_.push_back(bounds_[i].pos);
        std::vector<std::unique_ptr<Sheet>> sheets(bounds_.size());
        std::size_t end = 0;
        for (std::size_t i : order) {
            const Bound& b = bounds_[i];
            if (b.pos < end) damaged("two sheets share the same part of the workbook stream");
            sheets[i] = std::make_unique<Sheet>(b.name, &wb_.pool_);
            end = readSheet(*sheets[i], b.pos);
            sheets[i]->finish();
        }
        for (auto& sheet : sheets)
            if (sheet) wb_.sheets_.push_back(std::move(sheet));
    }

private:
    struct Bound {
        std::size_t pos;
        std::uint8_t type;
        std::string name;
    };

    bool biff8() const { return wb_.biff_ == 8; }

    // ---- globals -------------------------------------------------------------------

    void readGlobals(RecordWalker& w) {
        Record r;
        bool sawEof = false;
        while (w.next(r)) {
            switch (r.id) {
            case rec::FilePass:
                decryptFrom(r, w.pos());
                w = RecordWalker(stream_, w.pos());
                break;
            case rec::Eof: sawEof = true; break;
            case rec::BoundSheet: readBoundSheet(r.body); break;
            case rec::Sst: {
                std::vector<Bytes> segs{r.body};
                Record c;
                while (w.peek(c) && c.id == rec::Continue) {
                    w.next(c);
                    segs.push_back(c.body);
                }
                if (biff8()) {
                    // Text grows by at most half in UTF-8; unused reserve is never touched.
                    std::size_t bytes = 0;
                    for (Bytes b : segs) bytes += b.size();
                    wb_.pool_.reserve(bytes * 2, bytes / 3);
                    sstFirst_ = wb_.pool_.size();
                    sstCount_ = readSharedStrings(segs, wb_.pool_);
                }
                break;
            }
            default: readFormatRecord(r); break;
            }
            if (sawEof) break;
        }
        if (!sawEof && bounds_.empty()) damaged("the workbook globals end before their EOF record");
    }

    // Records that may appear in the globals and (BIFF2 to BIFF4) in a lone sheet.
    void readFormatRecord(const Record& r) {
        const Bytes& b = r.body;
        switch (r.id) {
        case rec::CodePage:
            if (b.size() >= 2) decoder_.setCodePage(le16(b.data()));
            break;
        case rec::DateMode:
            if (b.size() >= 2) wb_.date1904_ = le16(b.data()) != 0;
            break;
        case rec::Format:
        case rec::Format2: {
            std::string text;
            std::uint16_t id;
            if (wb_.biff_ >= 5) {
                if (b.size() < 3) return;
                id = le16(b.data());
                if (biff8())
                    readBiff8String(b, 2, true, text);
                else
                    ansi(b, 2, false, text);
            } else {
                id = implicitFormats_++;
                ansi(b, wb_.biff_ == 4 ? 2 : 0, false, text);
            }
            formatIsDate_[id] = isDateFormatString(text);
            xfDate_.clear();
            break;
        }
        case rec::Xf:
            if (b.size() >= 4) xfFormat_.push_back(le16(b.data() + 2));
            xfDate_.clear();
            break;
        case rec::Xf3:
        case rec::Xf4:
            if (b.size() >= 2) xfFormat_.push_back(b[1]);
            xfDate_.clear();
            break;
        case rec::Xf2:
            if (b.size() >= 3) xfFormat_.push_back(b[2] & 0x3F);
            xfDate_.clear();
            break;
        default: break;
        }
    }

    void readBoundSheet(Bytes b) {
        if (b.size() < 7) return;
        Bound bd;
        bd.pos = le32(b.data());
        bd.type = b[5];
        if (biff8())
            readBiff8String(b, 6, false, bd.name);
        else
            ansi(b, 6, false, bd.name);
        bounds_.push_back(std::move(bd));
    }

    void decryptFrom(const Record& filePass, std::size_t pos) {
        auto d = Decryptor::fromFilePass(filePass.body, biff8(), password_);
        if (!d) throw XlsError(ErrorKind::PasswordProtected, "the workbook is encrypted with a password");
        wb_.encrypted_ = true;
        decrypted_.assign(stream_.begin(), stream_.end());
        stream_ = decrypted_;
        RecordWalker w(stream_, pos);
        Record r;
        while (w.next(r)) {
            switch (r.id) {
            case rec::Bof:
            case rec::FilePass:
            case rec::UsrExcl:
            case rec::FileLock:
            case rec::InterfaceHdr:
            case rec::RrdInfo:
            case rec::RrdHead: continue;
            default: break;
            }
            std::size_t skip = r.id == rec::BoundSheet ? 4 : 0;  // the sheet offset stays readable
            if (r.body.size() <= skip) continue;
            std::uint8_t* p = decrypted_.data() + r.dataOffset + skip;
            d->decrypt(p, r.body.size() - skip, r.dataOffset + skip, r.dataOffset, le16(p - skip - 2));
        }
    }

    // ---- text ----------------------------------------------------------------------

    // 8-bit text with an 8- or 16-bit length in the workbook's code page.
    bool ansi(Bytes b, std::size_t pos, bool len16, std::string& out) {
        std::size_t hdr = len16 ? 2 : 1;
        if (b.size() < pos + hdr) return false;
        std::size_t n = len16 ? le16(b.data() + pos) : b[pos];
        pos += hdr;
        n = std::min(n, b.size() - pos);
        decoder_.append(out, b.data() + pos, n);
        return true;
    }

    std::uint32_t addText(Bytes b, std::size_t pos, bool len16) {
        std::string& buf = wb_.pool_.buffer();
        if (biff8())
            readBiff8String(b, pos, len16, buf);
        else
            ansi(b, pos, len16, buf);
        return wb_.pool_.commit();
    }

    // ---- dates ---------------------------------------------------------------------

    bool formatIsDate(std::uint16_t id) const {
        auto it = formatIsDate_.find(id);
        if (it != formatIsDate_.end()) return it->second;
        return wb_.biff_ >= 5 && isBuiltinDateFormat(id);
    }

    bool xfIsDate(std::uint16_t xf) {
        if (xfDate_.size() != xfFormat_.size()) {  // XF or FORMAT records came since the last look
            xfDate_.resize(xfFormat_.size());
            for (std::size_t i = 0; i < xfFormat_.size(); ++i) xfDate_[i] = formatIsDate(xfFormat_[i]) ? 1 : 0;
        }
        return xf < xfDate_.size() && xfDate_[xf];
    }

    // ---- sheets --------------------------------------------------------------------

    struct CellAt {
        std::uint16_t row, col;
        bool date;  // its format shows a date
    };

    void number(Sheet& s, const CellAt& at, double d) {
        double ole;
        if (at.date && serialToOleDate(d, wb_.date1904_, ole))
            s.addNumber(at.row, at.col, CellKind::Date, ole);
        else
            s.addNumber(at.row, at.col, CellKind::Number, d);
    }

    // Row, column and format of a cell record; false when the record is too short.
    bool cellAt(const Record& r, CellAt& at) {
        const Bytes& b = r.body;
        if (wb_.biff_ == 2 && (r.id & 0xFF00) == 0) {
            if (b.size() < 7) return false;
            at.row = le16(b.data());
            at.col = le16(b.data() + 2);
            std::uint16_t xf = b[4] & 0x3F;
            if (xf == 63 && ixfe_ >= 0) xf = static_cast<std::uint16_t>(ixfe_);
            ixfe_ = -1;
            at.date = xfFormat_.empty() ? formatIsDate(b[5] & 0x3F) : xfIsDate(xf);
            return true;
        }
        if (b.size() < 6) return false;
        at.row = le16(b.data());
        at.col = le16(b.data() + 2);
        at.date = xfIsDate(le16(b.data() + 4));
        return true;
    }

    void readLoneSheet() {
        lone_ = true;  // formats, XFs and the code page come inside the sheet
        auto sheet = std::make_unique<Sheet>(fallbackName_, &wb_.pool_);
        readSheet(*sheet, 0);
        sheet->finish();
        wb_.sheets_.push_back(std::move(sheet));
    }

    // Reads the substream at `pos`; returns where it ends.
    std::size_t readSheet(Sheet& s, std::size_t pos) {
        RecordWalker w(stream_, pos);
        Record r;
        if (pos >= stream_.size() || !w.next(r) || !isBof(r.id))
            damaged("sheet \"" + s.name() + "\" does not begin where the workbook says");
        // At most one cell per 6 bytes (a MULRK entry) up to where the next sheet begins.
        // Unused capacity is address space only: its pages are never touched.
        auto next = std::upper_bound(starts_.begin(), starts_.end(), pos);
        // (A listed start past the end of the stream is the file's claim, not a bound.)
        std::size_t end = next == starts_.end() ? stream_.size() : std::min(*next, stream_.size());
        s.reserve((end - pos) / 6 + 1);
        std::size_t pendingString = SIZE_MAX;  // a formula cell waiting for its STRING record
        int depth = 0;                         // inside an embedded chart's substream
        while (w.next(r)) {
            if (isBof(r.id)) {
                // A sheet that lacks its EOF ends where the next listed sheet begins.
                if (std::binary_search(starts_.begin(), starts_.end(), r.dataOffset - 4)) return r.dataOffset - 4;
                ++depth;
                continue;
            }
            if (r.id == rec::Eof) {
                if (depth == 0) break;
                --depth;
                continue;
            }
            if (depth > 0) continue;
            const Bytes& b = r.body;
            CellAt at;
            switch (r.id) {
            case rec::LabelSst:
                pendingString = SIZE_MAX;
                if (!cellAt(r, at) || b.size() < 10) break;
                if (std::uint32_t i = le32(b.data() + 6); i < sstCount_)
                    s.add(at.row, at.col, CellKind::Text, sstFirst_ + i);
                break;
            case rec::Label:
            case rec::Label2:
            case rec::RString:
                pendingString = SIZE_MAX;
                if (!cellAt(r, at)) break;
                if (r.id == rec::Label2)
                    s.add(at.row, at.col, CellKind::Text, addText(b, 7, false));
                else
                    s.add(at.row, at.col, CellKind::Text, addText(b, 6, true));
                break;
            case rec::Number:
            case rec::Number2: {
                pendingString = SIZE_MAX;
                std::size_t off = r.id == rec::Number2 ? 7 : 6;
                if (cellAt(r, at) && b.size() >= off + 8) number(s, at, leDouble(b.data() + off));
                break;
            }
            case rec::Integer2:
                pendingString = SIZE_MAX;
                if (cellAt(r, at) && b.size() >= 9) number(s, at, le16(b.data() + 7));
                break;
            case rec::Rk:
                pendingString = SIZE_MAX;
                if (cellAt(r, at) && b.size() >= 10) number(s, at, decodeRk(le32(b.data() + 6)));
                break;
            case rec::MulRk: {
                pendingString = SIZE_MAX;
                if (b.size() < 6) break;
                std::uint16_t row = le16(b.data()), col = le16(b.data() + 2);
                std::size_t n = (b.size() - 6) / 6;
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint8_t* p = b.data() + 4 + 6 * i;
                    CellAt a{row, static_cast<std::uint16_t>(col + i), xfIsDate(le16(p))};
                    if (col + i > 0xFFFF) break;
                    number(s, a, decodeRk(le32(p + 2)));
                }
                break;
            }
            case rec::BoolErr:
            case rec::BoolErr2: {
                pendingString = SIZE_MAX;
                std::size_t off = r.id == rec::BoolErr2 ? 7 : 6;
                if (!cellAt(r, at) || b.size() < off + 2) break;
                if (b[off + 1])
                    s.add(at.row, at.col, CellKind::Error, static_cast<std::uint32_t>(errorNumber(b[off])));
                else
                    s.add(at.row, at.col, CellKind::Boolean, b[off] ? 1 : 0);
                break;
            }
            case rec::Formula:
            case rec::Formula3:
            case rec::Formula4: {
                pendingString = SIZE_MAX;
                std::size_t off = (wb_.biff_ == 2 && r.id == rec::Formula) ? 7 : 6;
                if (!cellAt(r, at) || b.size() < off + 8) break;
                const std::uint8_t* res = b.data() + off;
                if (le16(res + 6) != 0xFFFF) {
                    number(s, at, leDouble(res));
                    break;
                }
                switch (res[0]) {
                case 0:  // text, in the STRING record that follows
                    s.add(at.row, at.col, CellKind::Text, 0);
                    pendingString = s.size() - 1;
                    break;
                case 1: s.add(at.row, at.col, CellKind::Boolean, res[2] ? 1 : 0); break;
                case 2: s.add(at.row, at.col, CellKind::Error, static_cast<std::uint32_t>(errorNumber(res[2]))); break;
                case 3: s.add(at.row, at.col, CellKind::Text, 0); break;
                default: break;
                }
                break;
            }
            case rec::String:
            case rec::String2: {
                if (pendingString == SIZE_MAX) break;
                std::string& buf = wb_.pool_.buffer();
                if (biff8()) {
                    std::vector<Bytes> segs{b};
                    Record c;
                    while (w.peek(c) && c.id == rec::Continue) {
                        w.next(c);
                        segs.push_back(c.body);
                    }
                    readContinuedString(segs, buf);
                } else {
                    ansi(b, 0, r.id == rec::String, buf);
                }
                s.at(pendingString).lo = wb_.pool_.commit();
                pendingString = SIZE_MAX;
                break;
            }
            case rec::Ixfe:
                if (b.size() >= 2) ixfe_ = le16(b.data());
                break;
            case rec::FilePass:
                if (lone_) {
                    decryptFrom(r, w.pos());
                    w = RecordWalker(stream_, w.pos());
                }
                break;
            default:
                if (lone_) readFormatRecord(r);
                break;
            }
        }
        return w.pos();
    }

    Workbook& wb_;
    Bytes stream_;
    std::vector<std::uint8_t> decrypted_;  // the stream's own copy once it is decrypted
    std::string password_;
    std::string fallbackName_;
    CodePageDecoder decoder_;
    std::vector<Bound> bounds_;
    std::vector<std::size_t> starts_;  // where the listed worksheets begin, ascending
    std::map<std::uint16_t, bool> formatIsDate_;
    std::uint16_t implicitFormats_ = 0;
    std::vector<std::uint16_t> xfFormat_;
    std::vector<std::uint8_t> xfDate_;  // per XF: does its format show a date (empty: stale)
    std::uint32_t sstFirst_ = 0, sstCount_ = 0;
    int ixfe_ = -1;
    bool lone_ = false;  // a single sheet without workbook globals
};

long Workbook::findSheet(const std::string& name) const {
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (com::equalsAsciiNoCase(sheets_[i]->name(), name)) return static_cast<long>(i);
    return -1;
}

namespace {

std::vector<std::uint8_t> workbookStream(Bytes file) {
    if (CompoundFile::hasSignature(file)) {
        CompoundFile cf(file);
        auto s = cf.readRootStream({"Workbook", "Book"});
        if (s && cf.lastReadTruncated()) damaged("the workbook stream is cut short: the file is truncated");
        if (s) return std::move(*s);
        if (cf.readRootStream({"EncryptionInfo"}))
            throw XlsError(ErrorKind::PasswordProtected, "an encrypted package, not a workbook stream");
        throw XlsError(ErrorKind::NoWorkbookStream, "the compound file holds no workbook stream");
    }
    if (file.size() >= 4 && isBof(le16(file.data())) && le16(file.data() + 2) >= 4 && le16(file.data() + 2) <= 32)
        return {file.begin(), file.end()};
    throw XlsError(ErrorKind::NotAWorkbook, "neither a compound file nor a BIFF stream");
}

}  // namespace

std::unique_ptr<Workbook> Workbook::fromBytes(Bytes file, const std::string& fallbackSheetName,
                                              const std::string& password) {
    if (file.empty()) throw XlsError(ErrorKind::EmptyFile, "the file is empty");
    std::vector<std::uint8_t> stream = workbookStream(file);
    std::unique_ptr<Workbook> wb(new Workbook());
    Reader(*wb, stream, password, fallbackSheetName).run();
    return wb;
}

namespace {

// The file mapped read-only; the reader copies the stream if it has to decrypt it.
class MappedFile {
public:
    MappedFile(int fd, std::size_t size) : size_(size) {
        // Populated at once: the reader goes through all of it, and one call beats a fault per page.
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) throw XlsError(ErrorKind::ReadFailed, "cannot map the file");
        data_ = static_cast<std::uint8_t*>(p);
    }
    ~MappedFile() { release(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    Bytes bytes() const { return {data_, size_}; }
    void release() {
        if (data_) ::munmap(data_, size_);
        data_ = nullptr;
    }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_;
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<Workbook> Workbook::open(const std::string& path, const std::string& password) {
    // Non-blocking, so that a named pipe given as a path is refused rather than waited on.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw XlsError(ErrorKind::FileNotFound, "no such file: " + path);
        if (errno == EISDIR) throw XlsError(ErrorKind::NotAFile, "not a regular file: " + path);
        throw XlsError(ErrorKind::ReadFailed, "cannot read " + path);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) throw XlsError(ErrorKind::ReadFailed, "cannot read " + path);
    if (!S_ISREG(st.st_mode)) throw XlsError(ErrorKind::NotAFile, "not a regular file: " + path);
    if (st.st_size == 0) throw XlsError(ErrorKind::EmptyFile, "the file is empty");
    // The format addresses at most 2^32 sectors, but a workbook beyond 2 GB is not one
    // anybody can have written.
    if (st.st_size > (std::int64_t{1} << 31)) throw XlsError(ErrorKind::TooLarge, "the file is larger than 2 GB");

    std::string stem = path;
    if (auto slash = stem.find_last_of('/'); slash != std::string::npos) stem = stem.substr(slash + 1);
    if (auto dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);

    MappedFile file(fd.get(), static_cast<std::size_t>(st.st_size));
    std::unique_ptr<Workbook> wb(new Workbook());
    Bytes bytes = file.bytes();
    if (CompoundFile::hasSignature(bytes)) {
        // Usually the workbook stream's sectors follow one another: read it in place.
        CompoundFile cf(bytes);
        if (auto at = cf.contiguousRootStream({"Workbook", "Book"})) {
            Reader(*wb, bytes.subspan(at->first, at->second), password, stem).run();
            return wb;
        }
    }
    std::vector<std::uint8_t> stream = workbookStream(bytes);
    file.release();  // the stream is all we need from here on
    Reader(*wb, stream, password, stem).run();
    return wb;
}

}  // namespace xls
