#pragma once
// The BIFF record stream: record ids the reader knows, and a walker that steps from
// one record to the next (a 16-bit id, a 16-bit size, then the body).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "excel/xls/Bytes.h"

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
constexpr std::uint16_t Blank = 0x0201, MulBlank = 0x00BE, Dimensions = 0x0200, Row = 0x0208;
// Records that stay in the clear in an encrypted stream.
constexpr std::uint16_t UsrExcl = 0x0194, FileLock = 0x0195, InterfaceHdr = 0x00E1, RrdInfo = 0x0196, RrdHead = 0x0138;
}  // namespace rec

inline bool isBof(std::uint16_t id) { return id == rec::Bof || id == rec::Bof2 || id == rec::Bof3 || id == rec::Bof4; }

// Records a worksheet's substream opens with after its BOF: where a sheet's listed
// offset lands on one of these, the sheet's BOF is missing rather than the offset wrong.
bool opensWorksheet(std::uint16_t id);

// The largest record body BIFF8 writes; longer data goes on in CONTINUE records.
constexpr std::size_t kMaxRecordBody = 8224;

struct Record {
    std::uint16_t id = 0;
    Bytes body;
    std::size_t dataOffset = 0;  // stream offset of the body
};

// Steps through the records of a stream. A record whose size runs past the end of
// the stream is cut at the end, as other readers do with truncated files.
class RecordWalker {
public:
    RecordWalker(Bytes stream, std::size_t pos) : c_(stream, "record header") { c_.seek(std::min(pos, stream.size())); }
    bool next(Record& r) {
        auto header = c_.fieldsAt(c_.pos(), 4);
        if (!header) return false;
        r.id = header->u16();
        std::uint16_t size = header->u16();
        r.dataOffset = c_.pos();
        r.body = c_.takeUpTo(size);
        return true;
    }
    bool peek(Record& r) const {
        RecordWalker copy = *this;
        return copy.next(r);
    }
    // Whether the next record is a CONTINUE of the one just read.
    bool continues() const {
        Cursor c = c_;
        return c.fits(4) && c.u16() == rec::Continue;
    }
    std::size_t pos() const { return c_.pos(); }

private:
    Cursor c_;
};

}  // namespace xls
