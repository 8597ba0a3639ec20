#include "excel/xls/BiffWorkbook.h"

#include <algorithm>
#include <cassert>
#include <map>

#include "com/AsciiText.h"
#include "excel/cells/CodePage.h"
#include "excel/cells/DateFormat.h"
#include "excel/xls/CompoundFile.h"
#include "excel/xls/MappedFile.h"
#include "excel/xls/Records.h"
#include "excel/xls/Rk.h"
#include "excel/xls/SharedStrings.h"

namespace xls {

bool opensWorksheet(std::uint16_t id) {
    switch (id) {
    case 0x020B:  // INDEX
    case 0x000D:  // CALCMODE
    case 0x000C:  // CALCCOUNT
    case 0x000F:  // REFMODE
    case 0x0011:  // ITERATION
    case 0x0010:  // DELTA
    case 0x005F:  // SAVERECALC
    case 0x002A:  // PRINTHEADERS
    case 0x002B:  // PRINTGRIDLINES
    case 0x0082:  // GRIDSET
    case 0x0080:  // GUTS
    case 0x0225:  // DEFAULTROWHEIGHT
    case 0x0081:  // WSBOOL
    case 0x0014:  // HEADER
    case 0x0015:  // FOOTER
    case 0x0083:  // HCENTER
    case 0x0084:  // VCENTER
    case 0x00A1:  // SETUP
    case 0x0055:  // DEFCOLWIDTH
    case 0x007D:  // COLINFO
    case 0x005E:  // UNCALCED
    case 0x023E:  // WINDOW2
    case rec::Dimensions:
    case rec::Row:
    case rec::LabelSst:
    case rec::Label:
    case rec::RString:
    case rec::Number:
    case rec::Rk:
    case rec::MulRk:
    case rec::BoolErr:
    case rec::Formula:
    case rec::Blank:
    case rec::MulBlank: return true;
    default: return false;
    }
}

namespace {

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

class BiffWorkbook::Reader {
public:
    Reader(BiffWorkbook& wb, Bytes stream, std::string password, std::string fallbackName)
        : wb_(wb), stream_(stream), password_(std::move(password)), fallbackName_(std::move(fallbackName)) {}

    // The stream lies in `file` from `offset` on: it is read in a window at a time (see pass).
    void inFile(const MappedFile& file, std::size_t offset) {
        file_ = &file;
        fileOffset_ = offset;
        file_->prefetch(fileOffset_, 2 * kWindow);
        nextWindow_ = kWindow;
    }

    void run() {
        Record bof;
        RecordWalker w(stream_, 0);
        if (!w.next(bof) || !isBof(bof.id))
            throw cells::ReadError(cells::ErrorKind::NotAWorkbook, "the stream does not begin with BOF");
        Bof b = parseBof(bof);
        if (bof.id != rec::Bof) {
            wb_.biff_ = bof.id == rec::Bof2 ? 2 : bof.id == rec::Bof3 ? 3 : 4;
            if (bof.id == rec::Bof4 && b.type == 0x0100)
                throw cells::ReadError(cells::ErrorKind::OldFormat, "BIFF4 workbooks are not supported");
            readLoneSheet();
            return;
        }
        wb_.biff_ = (b.version >= 0x0500 && b.version < 0x0600) ? 5 : 8;
        if (b.type == 0x0010 || b.type == 0x0020 || b.type == 0x0040) {  // a sheet without workbook globals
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
        std::vector<std::unique_ptr<cells::Sheet>> sheets(bounds_.size());
        std::size_t end = 0;
        for (std::size_t i : order) {
            const Bound& b = bounds_[i];
            if (b.pos < end) cells::damaged("two sheets share the same part of the workbook stream");
            sheets[i] = std::make_unique<cells::Sheet>(b.name, &wb_.pool_);
            end = readSheet(*sheets[i], b.pos);
            sheets[i]->finish();
        }
        for (auto& sheet : sheets)
            if (sheet) wb_.sheets_.push_back(std::move(sheet));
        // Nothing to show: the sheet list is lost, or every sheet is a chart or a module.
        if (wb_.sheets_.empty())
            throw cells::ReadError(cells::ErrorKind::NoWorksheet, "the workbook lists no worksheet");
    }

private:
    struct Bound {
        std::size_t pos;
        std::uint8_t type;
        std::string name;
    };
    struct Bof {
        std::uint16_t version = 0, type = 0;
    };

    bool biff8() const { return wb_.biff_ == 8; }

    // ---- the file's pages ----------------------------------------------------------

    // Where the stream is read in place from the mapped file, its pages are read in a
    // window ahead of the reader and given back a window behind it, so that the file
    // takes three windows of memory however large it is. Nothing refers to bytes the
    // reader has passed (texts are decoded into the pool, a decrypted stream is a copy,
    // and sheets are read in stream order); a page looked at again is read in again.
    static constexpr std::size_t kWindow = std::size_t{1} << 20;

    // Called with the offset of each record as the reader comes to it.
    void pass(std::size_t pos) {
        if (pos >= nextWindow_) [[unlikely]]
            nextWindowAt(pos);
    }
    void nextWindowAt(std::size_t pos) {
        if (!file_) {
            nextWindow_ = SIZE_MAX;
            return;
        }
        const std::size_t window = pos / kWindow;
        file_->prefetch(fileOffset_ + (window + 1) * kWindow, kWindow);
        if (window >= 1 && (window - 1) * kWindow > dropped_) {
            file_->dropPages(fileOffset_ + dropped_, (window - 1) * kWindow - dropped_);
            dropped_ = (window - 1) * kWindow;
        }
        nextWindow_ = (window + 1) * kWindow;
    }

    // The record's body and those of the CONTINUE records after it, which the walker
    // passes over. Valid until the next call.
    std::span<const Bytes> withContinues(const Record& r, RecordWalker& w) {
        pieces_.clear();
        pieces_.push_back(r.body);
        Record c;
        while (w.continues() && w.next(c)) pieces_.push_back(c.body);
        return pieces_;
    }

    // ---- globals -------------------------------------------------------------------

    void readGlobals(RecordWalker& w) {
        Record r;
        bool sawEof = false;
        while (w.next(r)) {
            pass(r.dataOffset);
            switch (r.id) {
            case rec::FilePass: parseFilePass(r, w); break;
            case rec::Eof: sawEof = true; break;
            case rec::BoundSheet: parseBoundSheet(r, w); break;
            case rec::Sst: parseSst(r, w); break;
            default: readFormatRecord(r, w); break;
            }
            if (sawEof) break;
        }
        if (!sawEof && bounds_.empty()) cells::damaged("the workbook globals end before their EOF record");
    }

    // Records that may appear in the globals and (BIFF2 to BIFF4) in a lone sheet.
    void readFormatRecord(const Record& r, RecordWalker& w) {
        switch (r.id) {
        case rec::CodePage: parseCodePage(r); break;
        case rec::DateMode: parseDateMode(r); break;
        case rec::Format:
        case rec::Format2: parseFormat(r, w); break;
        case rec::Xf:
        case rec::Xf2:
        case rec::Xf3:
        case rec::Xf4: parseXf(r); break;
        default: break;
        }
    }

    // BOF (0x0809; BIFF2-4: 0x0009, 0x0209, 0x0409): version u16, substream type u16, ...
    static Bof parseBof(const Record& r) {
        Cursor c(r.body, "BOF");
        Bof b;
        if (c.fits(2)) b.version = c.u16();
        if (c.fits(2)) b.type = c.u16();
        return b;
    }

    // CODEPAGE (0x0042): code page u16.
    void parseCodePage(const Record& r) {
        Cursor c(r.body, "CODEPAGE");
        if (c.fits(2)) decoder_.setCodePage(c.u16());
    }

    // DATEMODE (0x0022): u16, nonzero for the 1904 date system.
    void parseDateMode(const Record& r) {
        Cursor c(r.body, "DATEMODE");
        if (c.fits(2)) wb_.date1904_ = c.u16() != 0;
    }

    // FORMAT (0x041E): format id u16, format string (BIFF8 unicode, BIFF5 8-bit with
    // an 8-bit count). BIFF2-4 FORMAT (0x001E): ids implicit in record order; BIFF4
    // has two unused bytes before the 8-bit string.
    void parseFormat(const Record& r, RecordWalker& w) {
        Cursor c(r.body, "FORMAT");
        std::uint16_t id;
        std::size_t at;
        if (wb_.biff_ >= 5) {
            if (!c.fits(3)) return;
            id = c.u16();
            at = 2;
        } else {
            id = implicitFormats_++;
            at = wb_.biff_ == 4 ? 2 : 0;
        }
        std::string text;
        readText(withContinues(r, w), at, biff8(), text);
        formatIsDate_[id] = cells::isDateFormatString(text);
        xfDate_.clear();
    }

    // XF (0x00E0): font u16, format id u16, ... BIFF3/4 XF (0x0243, 0x0443): font u8,
    // format id u8, ... BIFF2 XF (0x0043): font u8, unused u8, format id in the low 6
    // bits of the third byte.
    void parseXf(const Record& r) {
        Cursor c(r.body, "XF");
        switch (r.id) {
        case rec::Xf:
            if (!c.fits(4)) break;
            c.skip(2);
            xfFormat_.push_back(c.u16());
            break;
        case rec::Xf3:
        case rec::Xf4:
            if (!c.fits(2)) break;
            c.skip(1);
            xfFormat_.push_back(c.u8());
            break;
        default:  // Xf2
            if (!c.fits(3)) break;
            c.skip(2);
            xfFormat_.push_back(c.u8() & 0x3F);
            break;
        }
        xfDate_.clear();
    }

    // BOUNDSHEET (0x0085): substream offset u32, visibility u8, sheet type u8, name
    // (BIFF8 unicode with an 8-bit count; BIFF5 8-bit text).
    void parseBoundSheet(const Record& r, RecordWalker& w) {
        Cursor c(r.body, "BOUNDSHEET");
        if (!c.fits(7)) return;
        Bound bd;
        bd.pos = c.u32();
        c.skip(1);
        bd.type = c.u8();
        readText(withContinues(r, w), 6, false, bd.name);
        bounds_.push_back(std::move(bd));
    }

    // SST (0x00FC): total and unique counts u32, then the strings, run on into the
    // CONTINUE records that follow. BIFF8 only.
    void parseSst(const Record& r, RecordWalker& w) {
        std::span<const Bytes> pieces = withContinues(r, w);
        if (!biff8()) return;
        // Text grows by at most half in UTF-8 (unused reserve is never touched); a string
        // takes at least 3 bytes, and the record's unique count says how many there are.
        std::size_t bytes = 0;
        for (Bytes b : pieces) bytes += b.size();
        const std::size_t unique = pieces[0].size() >= 8 ? le32(pieces[0].data() + 4) : bytes / 3;
        wb_.pool_.reserve(bytes * 2, std::min(unique, bytes / 3));
        sstFirst_ = wb_.pool_.size();
        sstCount_ = readSharedStrings({pieces.begin(), pieces.end()}, wb_.pool_);
    }

    // FILEPASS (0x002F): the encryption scheme and its verifier (see Decryptor). Every
    // record after it is encrypted, so the walker goes on in the decrypted copy.
    void parseFilePass(const Record& r, RecordWalker& w) {
        auto d = Decryptor::fromFilePass(r.body, biff8(), password_);
        if (!d)
            throw cells::ReadError(cells::ErrorKind::PasswordProtected, "the workbook is encrypted with a password");
        wb_.encrypted_ = true;
        const std::size_t pos = w.pos();
        decrypted_.assign(stream_.begin(), stream_.end());
        stream_ = decrypted_;
        if (file_) file_->dropPages(fileOffset_, decrypted_.size());  // the copy is read from here on
        file_ = nullptr;
        RecordWalker all(stream_, pos);
        Record e;
        while (all.next(e)) {
            switch (e.id) {
            case rec::Bof:
            case rec::FilePass:
            case rec::UsrExcl:
            case rec::FileLock:
            case rec::InterfaceHdr:
            case rec::RrdInfo:
            case rec::RrdHead: continue;
            default: break;
            }
            std::size_t skip = e.id == rec::BoundSheet ? 4 : 0;  // the sheet offset stays readable
            if (e.body.size() <= skip) continue;
            // XOR keys on the size the record header gives, even where the stream cuts the body short.
            Cursor header(Bytes(stream_).subspan(e.dataOffset - 2, 2), "record header");
            std::uint8_t* p = decrypted_.data() + e.dataOffset + skip;
            d->decrypt(p, e.body.size() - skip, e.dataOffset + skip, e.dataOffset, header.u16());
        }
        w = RecordWalker(stream_, pos);
    }

    // ---- text ----------------------------------------------------------------------

    // A string at `pos` of a record that may run on into CONTINUE records: a BIFF8
    // unicode string, or code-page text with an 8- or 16-bit count. False when the
    // record is too short for it (what is there is kept).
    bool readText(std::span<const Bytes> pieces, std::size_t pos, bool count16, std::string& out) {
        if (pos > pieces[0].size()) return false;
        ContinuedReader t(pieces, pos);
        if (biff8()) return t.biff8String(count16, out);
        std::size_t n;
        if (count16) {
            std::uint16_t v;
            if (!t.u16(v)) return false;
            n = v;
        } else {
            std::uint8_t v;
            if (!t.u8(v)) return false;
            n = v;
        }
        // Joined first: a double-byte character may be cut by a record boundary.
        scratch_.clear();
        t.bytes(n, scratch_);
        decoder_.append(out, scratch_.data(), scratch_.size());
        return true;
    }

    std::uint32_t addText(const Record& r, RecordWalker& w, std::size_t pos, bool count16) {
        readText(withContinues(r, w), pos, count16, wb_.pool_.buffer());
        return wb_.pool_.commit();
    }

    // ---- dates ---------------------------------------------------------------------

    bool formatIsDate(std::uint16_t id) const {
        auto it = formatIsDate_.find(id);
        if (it != formatIsDate_.end()) return it->second;
        return wb_.biff_ >= 5 && cells::isBuiltinDateFormat(id);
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

    void number(cells::Sheet& s, const CellAt& at, double d) {
        double ole;
        if (at.date && serialToOleDate(d, wb_.date1904_, ole))
            s.addNumber(at.row, at.col, cells::CellKind::Date, ole);
        else
            s.addNumber(at.row, at.col, cells::CellKind::Number, d);
    }

    // Cell header, the start of every cell record: row u16, column u16, XF index u16.
    // BIFF2's own cell records (ids below 0x100): row u16, column u16, then three
    // attribute bytes, the XF index in the low 6 bits of the first (63: see IXFE) and
    // the format index in those of the second. False when the record is too short.
    // Leaves `c`, a cursor over the record, after the header.
    [[gnu::always_inline]] bool cellAt(const Record& r, CellAt& at, Cursor& c) {
        if (wb_.biff_ == 2 && (r.id & 0xFF00) == 0) {
            if (!c.fits(7)) return false;
            Fields f = c.fields(6);
            at.row = f.u16();
            at.col = f.u16();
            std::uint16_t xf = f.u8() & 0x3F;
            std::uint8_t format = f.u8() & 0x3F;
            if (xf == 63 && ixfe_ >= 0) xf = static_cast<std::uint16_t>(ixfe_);
            ixfe_ = -1;
            at.date = xfFormat_.empty() ? formatIsDate(format) : xfIsDate(xf);
            return true;
        }
        auto f = c.fieldsAt(0, 6);
        if (!f) return false;
        at.row = f->u16();
        at.col = f->u16();
        at.date = xfIsDate(f->u16());
        return true;
    }

    // LABELSST (0x00FD): cell header, SST index u32.
    void parseLabelSst(cells::Sheet& s, const Record& r) {
        CellAt at;
        Cursor c(r.body, "cell record");
        if (!cellAt(r, at, c)) return;
        auto v = c.fieldsAt(6, 4);
        if (!v) return;
        if (std::uint32_t i = v->u32(); i < sstCount_) s.add(at.row, at.col, cells::CellKind::Text, sstFirst_ + i);
    }

    // LABEL (0x0204) and RSTRING (0x00D6): cell header, text with a 16-bit count
    // (RSTRING's formatting runs follow it). BIFF2 LABEL (0x0004): BIFF2 cell header,
    // text with an 8-bit count.
    void parseLabel(cells::Sheet& s, const Record& r, RecordWalker& w) {
        CellAt at;
        Cursor c(r.body, "cell record");
        if (!cellAt(r, at, c)) return;
        if (r.id == rec::Label2)
            s.add(at.row, at.col, cells::CellKind::Text, addText(r, w, 7, false));
        else
            s.add(at.row, at.col, cells::CellKind::Text, addText(r, w, 6, true));
    }

    // NUMBER (0x0203): cell header, value f64. BIFF2 NUMBER (0x0003): BIFF2 cell
    // header, value f64.
    void parseNumber(cells::Sheet& s, const Record& r) {
        CellAt at;
        Cursor c(r.body, "cell record");
        if (!cellAt(r, at, c)) return;
        if (auto v = c.fieldsAt(r.id == rec::Number2 ? 7 : 6, 8)) number(s, at, v->f64());
    }

    // BIFF2 INTEGER (0x0002): BIFF2 cell header, value u16.
    void parseInteger(cells::Sheet& s, const Record& r) {
        CellAt at;
        Cursor c(r.body, "cell record");
        if (!cellAt(r, at, c)) return;
        if (auto v = c.fieldsAt(7, 2)) number(s, at, v->u16());
    }

    // RK (0x027E): cell header, RK number u32.
    void parseRk(cells::Sheet& s, const Record& r) {
        CellAt at;
        Cursor c(r.body, "cell record");
        if (!cellAt(r, at, c)) return;
        if (auto v = c.fieldsAt(6, 4)) number(s, at, decodeRk(v->u32()));
    }

    // MULRK (0x00BD): row u16, first column u16, then per cell XF index u16 and RK
    // number u32, then the last column u16.
    void parseMulRk(cells::Sheet& s, const Record& r) {
        Cursor c(r.body, "MULRK");
        if (!c.fits(6)) return;
        std::uint16_t row = c.u16(), col = c.u16();
        std::size_t n = (c.size() - 6) / 6;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint16_t xf = c.u16();
            std::uint32_t rk = c.u32();
            CellAt a{row, static_cast<std::uint16_t>(col + i), xfIsDate(xf)};
            if (col + i > 0xFFFF) break;
            number(s, a, decodeRk(rk));
        }
    }

    // BOOLERR (0x0205): cell header, value u8, is-error u8 (the value is then an error
    // code). BIFF2 BOOLERR (0x0005): BIFF2 cell header, the same two bytes.
    void parseBoolErr(cells::Sheet& s, const Record& r) {
        CellAt at;
        Cursor c(r.body, "cell record");
        if (!cellAt(r, at, c)) return;
        auto v = c.fieldsAt(r.id == rec::BoolErr2 ? 7 : 6, 2);
        if (!v) return;
        std::uint8_t value = v->u8();
        if (v->u8())
            s.add(at.row, at.col, cells::CellKind::Error, static_cast<std::uint32_t>(errorNumber(value)));
        else
            s.add(at.row, at.col, cells::CellKind::Boolean, value ? 1 : 0);
    }

    // FORMULA (0x0006; BIFF3: 0x0206, BIFF4: 0x0406): cell header, result 8 bytes, then
    // flags and the expression (BIFF2's has its BIFF2 cell header). The result is a
    // double unless its last two bytes are 0xFFFF; then its first byte says: 0 text
    // (in the STRING record that follows), 1 boolean, 2 error (third byte), 3 empty text.
    // Returns the index of a cell that waits for its STRING record, or SIZE_MAX.
    std::size_t parseFormula(cells::Sheet& s, const Record& r) {
        CellAt at;
        Cursor c(r.body, "cell record");
        if (!cellAt(r, at, c)) return SIZE_MAX;
        auto v = c.fieldsAt((wb_.biff_ == 2 && r.id == rec::Formula) ? 7 : 6, 8);
        if (!v) return SIZE_MAX;
        Fields result = *v;
        const double value = v->f64();
        const std::uint8_t type = result.u8();
        result.u8();
        const std::uint8_t datum = result.u8();
        result.u8();
        result.u16();
        if (result.u16() != 0xFFFF) {
            number(s, at, value);
            return SIZE_MAX;
        }
        switch (type) {
        case 0: return s.add(at.row, at.col, cells::CellKind::Text, 0) ? s.size() - 1 : SIZE_MAX;
        case 1: s.add(at.row, at.col, cells::CellKind::Boolean, datum ? 1 : 0); break;
        case 2: s.add(at.row, at.col, cells::CellKind::Error, static_cast<std::uint32_t>(errorNumber(datum))); break;
        case 3: s.add(at.row, at.col, cells::CellKind::Text, 0); break;
        default: break;
        }
        return SIZE_MAX;
    }

    // STRING (0x0207): a formula's text result, BIFF8 unicode with a 16-bit count
    // (BIFF5: 8-bit text, 16-bit count), run on into CONTINUE records. BIFF2 STRING
    // (0x0007): 8-bit text with an 8-bit count.
    void parseString(cells::Sheet& s, const Record& r, RecordWalker& w, std::size_t cell) {
        s.setText(cell, addText(r, w, 0, biff8() || r.id == rec::String));
    }

    // IXFE (0x0044): the XF index u16 of the next BIFF2 cell whose own index says 63.
    void parseIxfe(const Record& r) {
        Cursor c(r.body, "IXFE");
        if (c.fits(2)) ixfe_ = c.u16();
    }

    void readLoneSheet() {
        lone_ = true;  // formats, XFs and the code page come inside the sheet
        auto sheet = std::make_unique<cells::Sheet>(cells::cutSheetName(fallbackName_), &wb_.pool_);
        readSheet(*sheet, 0);
        sheet->finish();
        wb_.sheets_.push_back(std::move(sheet));
    }

    // Whether a listed sheet whose offset `pos` lands on something other than a BOF is
    // that sheet without its BOF (some report generators write them so): a worksheet
    // record there, and whole records from it to the sheet's EOF before the next sheet.
    bool headlessSheet(std::size_t pos, std::size_t end) const {
        RecordWalker w(stream_, pos);
        Record r;
        if (!w.next(r) || !opensWorksheet(r.id)) return false;
        const std::size_t maxBody = biff8() ? kMaxRecordBody : 2080;
        int depth = 0;
        do {
            if (r.dataOffset + r.body.size() > end || r.body.size() > maxBody) return false;
            if (isBof(r.id)) {
                ++depth;  // an embedded chart
            } else if (r.id == rec::Eof) {
                if (r.body.size() != 0) return false;
                if (depth-- == 0) return true;
            }
        } while (w.next(r));
        return false;
    }

    // Reads the substream at `pos`; returns where it ends.
    std::size_t readSheet(cells::Sheet& s, std::size_t pos) {
        RecordWalker w(stream_, pos);
        Record r;
        if (pos >= stream_.size() || !w.peek(r))
            cells::damaged("sheet \"" + s.name() + "\" does not begin where the workbook says");
        auto next = std::upper_bound(starts_.begin(), starts_.end(), pos);
        // (A listed start past the end of the stream is the file's claim, not a bound.)
        std::size_t end = next == starts_.end() ? stream_.size() : std::min(*next, stream_.size());
        if (isBof(r.id))
            w.next(r);
        else if (lone_ || !headlessSheet(pos, end))
            cells::damaged("sheet \"" + s.name() + "\" does not begin where the workbook says");
        std::size_t pendingString = SIZE_MAX;  // a formula cell waiting for its STRING record
        int depth = 0;                         // inside an embedded chart's substream
        while (w.next(r)) {
            pass(r.dataOffset);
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
            switch (r.id) {
            case rec::LabelSst: parseLabelSst(s, r); break;
            case rec::Label:
            case rec::Label2:
            case rec::RString: parseLabel(s, r, w); break;
            case rec::Number:
            case rec::Number2: parseNumber(s, r); break;
            case rec::Integer2: parseInteger(s, r); break;
            case rec::Rk: parseRk(s, r); break;
            case rec::MulRk: parseMulRk(s, r); break;
            case rec::BoolErr:
            case rec::BoolErr2: parseBoolErr(s, r); break;
            case rec::Formula:
            case rec::Formula3:
            case rec::Formula4: pendingString = parseFormula(s, r); continue;  // keeps what it found
            case rec::String:
            case rec::String2:
                if (pendingString != SIZE_MAX) parseString(s, r, w, pendingString);
                break;
            case rec::Ixfe: parseIxfe(r); continue;
            case rec::FilePass:
                if (lone_) parseFilePass(r, w);
                continue;
            default:
                if (lone_) readFormatRecord(r, w);
                continue;
            }
            pendingString = SIZE_MAX;  // a cell record or a STRING ends the wait
        }
        return w.pos();
    }

    BiffWorkbook& wb_;
    Bytes stream_;
    std::vector<std::uint8_t> decrypted_;  // the stream's own copy once it is decrypted
    std::string password_;
    std::string fallbackName_;
    cells::CodePageDecoder decoder_;
    std::vector<Bound> bounds_;
    std::vector<std::size_t> starts_;  // where the listed worksheets begin, ascending
    std::map<std::uint16_t, bool> formatIsDate_;
    std::uint16_t implicitFormats_ = 0;
    std::vector<std::uint16_t> xfFormat_;
    std::vector<std::uint8_t> xfDate_;  // per XF: does its format show a date (empty: stale)
    std::uint32_t sstFirst_ = 0, sstCount_ = 0;
    int ixfe_ = -1;
    bool lone_ = false;                  // a single sheet without workbook globals
    std::vector<Bytes> pieces_;          // withContinues()
    std::vector<std::uint8_t> scratch_;  // code-page text joined across records
    const MappedFile* file_ = nullptr;   // where the stream lies, when it is read in place
    std::size_t fileOffset_ = 0;         // the stream's offset in the file
    std::size_t nextWindow_ = SIZE_MAX;  // the stream offset at which pass() moves the window
    std::size_t dropped_ = 0;            // the stream's pages before this were given back
};

long BiffWorkbook::findSheet(const std::string& name) const {
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (com::equalsAsciiNoCase(sheets_[i]->name(), name)) return static_cast<long>(i);
    return -1;
}

namespace {

// A workbook stream stored bare, not in a compound file: a BOF with a plausible size.
bool isBareStream(Bytes file) {
    Cursor c(file, "file");
    if (!c.fits(4) || !isBof(c.u16())) return false;
    std::uint16_t size = c.u16();
    return size >= 4 && size <= 32;
}

std::vector<std::uint8_t> workbookStream(Bytes file) {
    if (CompoundFile::hasSignature(file)) {
        CompoundFile cf(file);
        auto s = cf.readRootStream({"Workbook", "Book"});
        if (s && cf.lastReadTruncated()) cells::damaged("the workbook stream is cut short: the file is truncated");
        if (s) return std::move(*s);
        if (cf.readRootStream({"EncryptionInfo"}))
            throw cells::ReadError(cells::ErrorKind::PasswordProtected, "an encrypted package, not a workbook stream");
        throw cells::ReadError(cells::ErrorKind::NoWorkbookStream, "the compound file holds no workbook stream");
    }
    if (isBareStream(file)) return {file.begin(), file.end()};
    throw cells::ReadError(cells::ErrorKind::NotAWorkbook, "neither a compound file nor a BIFF stream");
}

}  // namespace

std::unique_ptr<BiffWorkbook> BiffWorkbook::fromBytes(Bytes file, const std::string& fallbackSheetName,
                                                      const std::string& password) {
    if (file.empty()) throw cells::ReadError(cells::ErrorKind::EmptyFile, "the file is empty");
    std::vector<std::uint8_t> stream = workbookStream(file);
    std::unique_ptr<BiffWorkbook> wb(new BiffWorkbook());
    Reader(*wb, stream, password, fallbackSheetName).run();
    return wb;
}

std::unique_ptr<BiffWorkbook> BiffWorkbook::open(const std::string& path, const std::string& password) {
    // The format addresses at most 2^32 sectors, but a workbook beyond 2 GB is not one
    // anybody can have written.
    MappedFile file(path, std::uint64_t{1} << 31);

    // A BIFF2-4 file's one sheet is named after the file: its name without folder or
    // extension (on Windows, a folder ends at either slash).
#if defined(_WIN32)
    const char* const folderEnd = "/\\";
#else
    const char* const folderEnd = "/";
#endif
    std::string stem = path;
    if (auto slash = stem.find_last_of(folderEnd); slash != std::string::npos) stem = stem.substr(slash + 1);
    if (auto dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);

    // The workbook stream is read in place where it lies in one piece; only its pages
    // are read in, however much else the file holds.
    std::unique_ptr<BiffWorkbook> wb(new BiffWorkbook());
    Bytes bytes = file.bytes();
    if (CompoundFile::hasSignature(bytes)) {
        // Usually the workbook stream's sectors follow one another.
        CompoundFile cf(bytes);
        if (auto at = cf.contiguousRootStream({"Workbook", "Book"})) {
            Reader reader(*wb, bytes.subspan(at->first, at->second), password, stem);
            reader.inFile(file, at->first);
            reader.run();
            return wb;
        }
    } else if (isBareStream(bytes)) {
        Reader reader(*wb, bytes, password, stem);
        reader.inFile(file, 0);
        reader.run();
        return wb;
    }
    std::vector<std::uint8_t> stream = workbookStream(bytes);
    file.release();  // the stream is all we need from here on
    Reader(*wb, stream, password, stem).run();
    return wb;
}

}  // namespace xls
