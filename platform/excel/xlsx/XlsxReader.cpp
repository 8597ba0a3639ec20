#include "excel/xlsx/XlsxReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "com/AsciiText.h"
#include "com/Progress.h"
#include "excel/cells/CodePage.h"
#include "excel/cells/DateFormat.h"
#include "excel/cells/ReadError.h"
#include "excel/zipxml/NamespaceScope.h"
#include "excel/zipxml/XmlParser.h"

namespace xlsx {

using cells::CellKind;
using cells::ErrorKind;
using cells::ReadError;
using zipxml::Attributes;
using zipxml::localName;

namespace {

// A name compared with a short literal, inline: the handlers compare every element's name.
template <std::size_t N>
bool named(std::string_view name, const char (&literal)[N]) {
    if (name.size() != N - 1) return false;
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (name[i] != literal[i]) return false;
    return true;
}

// The folder of a part name ("xl/workbook.xml" -> "xl/").
std::string folderOf(const std::string& part) {
    auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target resolved against the folder of its source part.
std::string resolve(const std::string& folder, std::string_view target) {
    std::string path =
        !target.empty() && target.front() == '/' ? std::string(target.substr(1)) : folder + std::string(target);
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(at, slash - at);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        at = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

struct Relationship {
    std::string type;  // the last segment of the type URI: worksheet, styles, ...
    std::string target;
};

class RelsHandler : public zipxml::XmlHandler {
public:
    explicit RelsHandler(std::string folder) : folder_(std::move(folder)) {}
    std::map<std::string, Relationship> byId;
    void start(const char* name, const Attributes& a) override {
        if (localName(name) != "Relationship") return;
        const char* id = a.find("Id");
        const char* type = a.find("Type");
        const char* target = a.find("Target");
        const char* mode = a.find("TargetMode");
        if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return;
        std::string_view t(type);
        auto slash = t.rfind('/');
        byId[id] = {std::string(slash == std::string_view::npos ? t : t.substr(slash + 1)), resolve(folder_, target)};
    }
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}

private:
    std::string folder_;
};

// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
std::string relationshipsPartOf(const std::string& part) {
    std::string folder = folderOf(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

std::map<std::string, Relationship> relationshipsOf(const zipxml::ZipArchive& archive, const std::string& part) {
    std::string rels = relationshipsPartOf(part);
    RelsHandler h(folderOf(part));
    if (archive.has(rels)) zipxml::parsePart(archive, rels, h);
    return std::move(h.byId);
}

struct SheetEntry {
    std::string name;
    std::string relId;
};

// Whether a name resolved by the parser ("uri|local") is SpreadsheetML's, or of no namespace.
bool mainNamespace(std::string_view name) {
    const std::string_view ns = zipxml::namespaceOf(name);
    return ns.empty() || ns == zipxml::kSpreadsheetMain || ns == zipxml::kStrictSpreadsheetMain;
}

class WorkbookHandler : public zipxml::XmlHandler {
public:
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    void start(const char* name, const Attributes& a) override {
        if (!mainNamespace(name)) return;
        auto local = localName(name);
        if (named(local, "sheet")) {
            const char* n = a.find("name");
            const char* id = a.find("id", "relationships");
            if (n && id) sheets.push_back({n, id});
        } else if (named(local, "workbookPr")) {
            if (const char* d = a.find("date1904"))
                date1904 = std::string_view(d) == "1" || std::string_view(d) == "true";
        }
    }
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}
};

// The parts [Content_Types].xml gives a content type of their own (its Override entries),
// by the last segment of the type ("...spreadsheetml.worksheet+xml" -> "worksheet").
class ContentTypesHandler : public zipxml::XmlHandler {
public:
    std::multimap<std::string, std::string> partsByKind;
    void start(const char* name, const Attributes& a) override {
        if (localName(name) != "Override") return;
        const char* part = a.find("PartName");
        const char* type = a.find("ContentType");
        if (!part || !type) return;
        std::string_view t(type);
        if (t.ends_with("+xml")) t.remove_suffix(4);
        t = t.substr(t.rfind('.') + 1);
        partsByKind.emplace(std::string(t), std::string(*part == '/' ? part + 1 : part));
    }
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}
};

// Part names in the order a person counts them: "sheet2.xml" before "sheet10.xml".
bool countedBefore(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            std::string_view x = a.substr(i, ie - i), y = b.substr(j, je - j);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = ie, j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i, ++j;
    }
    return a.size() - i < b.size() - j;
}

// The workbook's relationships when its relationships part is lost (damaged, or not there)
// while the parts it named are intact: the parts [Content_Types].xml says are worksheets,
// in counting order, are the sheets of the list in its order, provided there are as many
// of each; the shared strings and styles are the parts of those types. Anything less sure is
// refused as damaged, as before.
std::map<std::string, Relationship> relationshipsFromContentTypes(const zipxml::ZipArchive& archive,
                                                                  const std::vector<SheetEntry>& sheets) {
    auto lost = [] { return ReadError(ErrorKind::Damaged, "the workbook's relationships are lost"); };
    if (!archive.has("[Content_Types].xml")) throw lost();
    ContentTypesHandler h;
    zipxml::parsePart(archive, "[Content_Types].xml", h);
    std::vector<std::string> worksheets;
    for (auto [at, end] = h.partsByKind.equal_range("worksheet"); at != end; ++at) worksheets.push_back(at->second);
    std::sort(worksheets.begin(), worksheets.end(), countedBefore);
    if (worksheets.empty() || worksheets.size() != sheets.size()) throw lost();
    std::map<std::string, Relationship> rels;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        auto [it, added] = rels.emplace(sheets[i].relId, Relationship{"worksheet", worksheets[i]});
        if (!added) throw lost();  // two sheets under one relationship: no way to tell which part is whose
    }
    for (const char* kind : {"sharedStrings", "styles"}) {
        auto [at, end] = h.partsByKind.equal_range(kind);
        if (at != end && std::next(at) == end) rels.emplace(std::string("#") + kind, Relationship{kind, at->second});
    }
    return rels;
}

// Text inside <t>, outside phonetic runs (<rPh>), which the cell's value leaves out.
class RunText {
public:
    void start(std::string_view local) {
        if (named(local, "rPh"))
            ++phonetic_;
        else if (named(local, "t") && phonetic_ == 0)
            inT_ = true;
    }
    void end(std::string_view local) {
        if (named(local, "rPh"))
            --phonetic_;
        else if (named(local, "t"))
            inT_ = false;
    }
    bool collecting() const { return inT_; }

private:
    int phonetic_ = 0;
    bool inT_ = false;
};

class SharedStringsHandler : public zipxml::XmlHandler {
public:
    explicit SharedStringsHandler(cells::StringPool& pool) : pool_(pool) {}
    std::uint32_t first = 0, count = 0;
    void start(const char* name, const Attributes& a) override {
        if (!scope_.enter(name, a)) return;
        auto local = localName(name);
        if (named(local, "si")) {
            inSi_ = true;
            text_.clear();
        } else if (inSi_) {
            run_.start(local);
        }
    }
    void end(const char* name) override {
        if (!scope_.leave(name)) return;
        auto local = localName(name);
        if (named(local, "si") && inSi_) {
            inSi_ = false;
            unescapeInPlace(text_);
            pool_.buffer() += text_;
            std::uint32_t index = pool_.commit();
            if (count++ == 0) first = index;
        } else if (inSi_) {
            run_.end(local);
        }
    }
    void text(const char* s, std::size_t n) override {
        if (inSi_ && run_.collecting()) text_.append(s, n);
    }

private:
    cells::StringPool& pool_;
    std::string text_;
    RunText run_;
    bool inSi_ = false;
    zipxml::NamespaceScope scope_{zipxml::kSpreadsheetMain, zipxml::kStrictSpreadsheetMain};
};

class StylesHandler : public zipxml::XmlHandler {
public:
    std::vector<std::uint8_t> xfIsDate;
    void start(const char* name, const Attributes& a) override {
        if (!mainNamespace(name)) return;
        auto local = localName(name);
        if (named(local, "numFmt")) {
            const char* id = a.find("numFmtId");
            const char* code = a.find("formatCode");
            if (id && code) custom_[std::atoi(id)] = cells::isDateFormatString(code);
        } else if (named(local, "cellXfs")) {
            inCellXfs_ = true;
        } else if (named(local, "xf") && inCellXfs_) {
            const char* id = a.find("numFmtId");
            int n = id ? std::atoi(id) : 0;
            auto it = custom_.find(n);
            bool date = it != custom_.end()
                ? it->second
                : (n >= 0 && n <= 0xFFFF && cells::isBuiltinDateFormat(static_cast<std::uint16_t>(n)));
            xfIsDate.push_back(date ? 1 : 0);
        }
    }
    void end(const char* name) override {
        if (mainNamespace(name) && localName(name) == "cellXfs") inCellXfs_ = false;
    }
    void text(const char*, std::size_t) override {}

private:
    std::map<int, bool> custom_;
    bool inCellXfs_ = false;
};

enum class CellType { Number, Shared, FormulaText, Inline, Boolean, Error, IsoDate };

// "AB12" -> column 27, row 12 (1-based; 0 where a part is missing).
void parseReference(const char* r, std::uint32_t& column, std::uint32_t& row) {
    column = 0;
    row = 0;
    const char* p = r;
    for (; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c < 'A' || c > 'Z') break;
        if (column < 0x100000) column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    }
    for (; *p >= '0' && *p <= '9'; ++p)
        if (row < 0x10000000) row = row * 10 + static_cast<std::uint32_t>(*p - '0');
}

std::uint32_t parseIndex(const char* s) {
    std::uint32_t v = 0;
    auto r = std::from_chars(s, s + std::strlen(s), v);
    return r.ec == std::errc() ? v : 0;
}

constexpr std::uint32_t kSharedRef = 0x40000000u;

unsigned partThreads() {
    unsigned n = std::thread::hardware_concurrency();
    return n < 2 ? 1 : std::min(n, 16u);
}

// The threads that parse the chunks of one workbook's parts, started as work comes (a small
// workbook starts none) and shared by its shared strings and its sheets; tasks run in the
// order they come, so the strings, needed first, are parsed first.
class ParseThreads {
public:
    explicit ParseThreads(unsigned most) : most_(std::max(most, 1u)) {}
    ~ParseThreads() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    ParseThreads(const ParseThreads&) = delete;
    ParseThreads& operator=(const ParseThreads&) = delete;
    unsigned size() const { return most_; }

    template <typename Result>
    std::future<Result> run(std::function<Result()> work) {
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> done = task->get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back([task] { (*task)(); });
            if (idle_ < tasks_.size() && threads_.size() < most_) {
                try {
                    threads_.emplace_back([this] { serve(); });
                } catch (...) {
                    if (threads_.empty()) {
                        tasks_.pop_back();
                        throw;
                    }
                    // Those already there will serve it.
                }
            }
        }
        wake_.notify_one();
        return done;
    }

private:
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
            --idle_;
            if (tasks_.empty()) return;  // stopping, and nothing left
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();  // a packaged task: what it throws goes to its future
            lock.lock();
        }
    }

    const unsigned most_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stop_ = false;
};

// Where the shared strings are in the book's pool.
struct SharedStrings {
    std::uint32_t first = 0, count = 0;
};

struct SheetContext {
    const std::vector<std::uint8_t>& xfIsDate;
    const SharedStrings& strings;
    bool date1904;
    // The shared strings may still be being read on another thread: wait before using them.
    std::shared_future<void> stringsRead;
    // The threads that parse the chunks of a large sheet.
    ParseThreads* threads = nullptr;
};

class SheetHandler : public zipxml::XmlHandler {
public:
    // `textFlag` is or-ed into the index of each text the handler adds to `pool` (a chunk
    // read on its own keeps its texts apart from the shared strings).
    // With a `textFlag`, a shared string is kept as its index or-ed with kSharedRef, for
    // whoever joins the chunk to resolve once the shared strings are all read.
    SheetHandler(cells::Sheet& sheet, cells::StringPool& pool, const SheetContext& ctx, std::uint32_t textFlag = 0)
        : sheet_(sheet),
          pool_(pool),
          xfIsDate_(ctx.xfIsDate),
          sstFirst_(textFlag ? 0 : ctx.strings.first),
          sstCount_(textFlag ? 0 : ctx.strings.count),
          date1904_(ctx.date1904),
          textFlag_(textFlag) {}
    // Whether a row without its number was met: its place depends on the rows before it.
    bool rowWithoutReference() const { return rowWithoutRef_; }

    void start(const char* name, const Attributes& a) override {
        if (!scope_.enter(name, a)) return;
        auto local = localName(name);
        if (inCell_) {
            if (named(local, "v")) {
                inV_ = true;
            } else if (named(local, "is")) {
                inIs_ = true;
                hasIs_ = true;
            } else if (inIs_) {
                run_.start(local);
            }
            return;
        }
        if (named(local, "c")) {
            inCell_ = true;
            hasIs_ = false;
            value_.clear();
            inline_.clear();
            // The cell's attributes in one pass: all three have one-letter names.
            const char *r = nullptr, *s = nullptr, *t = nullptr;
            a.forEach([&](const char* n, const char* v) {
                if (n[0] == 0 || n[1] != 0) return;
                if (n[0] == 'r')
                    r = v;
                else if (n[0] == 's')
                    s = v;
                else if (n[0] == 't')
                    t = v;
            });
            std::uint32_t column = 0, row = 0;
            if (r) parseReference(r, column, row);
            if (row > 0) row_ = row - 1;
            column_ = column > 0 ? column - 1 : column_ + 1;
            style_ = s ? parseIndex(s) : 0;
            type_ = CellType::Number;
            if (t) {
                std::string_view tv(t);
                if (named(tv, "s"))
                    type_ = CellType::Shared;
                else if (named(tv, "str"))
                    type_ = CellType::FormulaText;
                else if (named(tv, "inlineStr"))
                    type_ = CellType::Inline;
                else if (named(tv, "b"))
                    type_ = CellType::Boolean;
                else if (named(tv, "e"))
                    type_ = CellType::Error;
                else if (named(tv, "d"))
                    type_ = CellType::IsoDate;
            }
        } else if (named(local, "row")) {
            const char* r = a.find("r");
            std::uint32_t n = r ? parseIndex(r) : 0;
            if (n == 0) rowWithoutRef_ = true;
            row_ = n > 0 ? n - 1 : row_ + 1;
            if (textFlag_ == 0)
                com::reportProgress(com::ProgressKind::RowsLoaded, row_ + 1, 0);  // not on a chunk's thread
            column_ = static_cast<std::uint32_t>(-1);  // a cell without a reference is the row's next
            if (!anyRow_ && !r) row_ = 0;
            anyRow_ = true;
        }
    }

    void end(const char* name) override {
        if (!scope_.leave(name) || !inCell_) return;
        auto local = localName(name);
        if (named(local, "v")) {
            inV_ = false;
        } else if (named(local, "is")) {
            inIs_ = false;
        } else if (inIs_) {
            run_.end(local);
        } else if (named(local, "c")) {
            inCell_ = false;
            finishCell();
        }
    }

    void text(const char* s, std::size_t n) override {
        if (inV_)
            value_.append(s, n);
        else if (inIs_ && run_.collecting())
            inline_.append(s, n);
    }

private:
    void addText(std::string& text) {
        unescapeInPlace(text);
        if (text.empty()) {
            sheet_.add(row_, column_, CellKind::Text, 0);
            return;
        }
        pool_.buffer() += text;
        sheet_.add(row_, column_, CellKind::Text, pool_.commit() | textFlag_);
    }

    void finishCell() {
        switch (type_) {
        case CellType::Number: {
            if (value_.empty()) return;  // a formatted blank
            double d;
            auto r = std::from_chars(value_.data(), value_.data() + value_.size(), d);
            if (r.ec != std::errc()) return;
            double ole;
            if (style_ < xfIsDate_.size() && xfIsDate_[style_] && xls::serialToOleDate(d, date1904_, ole))
                sheet_.addNumber(row_, column_, CellKind::Date, ole);
            else
                sheet_.addNumber(row_, column_, CellKind::Number, d);
            return;
        }
        case CellType::Shared: {
            if (value_.empty()) return;
            std::uint32_t i = parseIndex(value_.c_str());
            if (textFlag_)
                sheet_.add(row_, column_, CellKind::Text, i < kSharedRef ? i | kSharedRef : 0);
            else
                sheet_.add(row_, column_, CellKind::Text, i < sstCount_ ? sstFirst_ + i : 0);
            return;
        }
        case CellType::FormulaText: addText(value_); return;
        case CellType::Inline: addText(hasIs_ ? inline_ : value_); return;
        case CellType::Boolean:
            if (value_.empty()) return;
            sheet_.add(row_, column_, CellKind::Boolean, value_ == "1" || value_ == "true" ? 1 : 0);
            return;
        case CellType::Error: {
            if (value_.empty()) return;
            int code = book::errorCodeOfText(value_);
            sheet_.add(row_, column_, CellKind::Error, static_cast<std::uint32_t>(code ? code : 2015));
            return;
        }
        case CellType::IsoDate: {
            double ole;
            if (book::isoToOleDate(value_, ole)) sheet_.addNumber(row_, column_, CellKind::Date, ole);
            return;
        }
        }
    }

    cells::Sheet& sheet_;
    cells::StringPool& pool_;
    const std::vector<std::uint8_t>& xfIsDate_;
    std::uint32_t sstFirst_, sstCount_;
    bool date1904_;

    std::uint32_t textFlag_;
    bool rowWithoutRef_ = false;

    std::uint32_t row_ = 0, column_ = static_cast<std::uint32_t>(-1), style_ = 0;
    CellType type_ = CellType::Number;
    bool inCell_ = false, inV_ = false, inIs_ = false, hasIs_ = false, anyRow_ = false;
    RunText run_;
    std::string value_, inline_;
    zipxml::NamespaceScope scope_{zipxml::kSpreadsheetMain, zipxml::kStrictSpreadsheetMain};
};

// --- Reading a large part on several cores -------------------------------------------
// Parsing the XML is most of the work. A large sheet is cut, as its part inflates, into
// chunks of about kSheetChunkBytes at a row's start tag, and the shared strings likewise
// at an item's (<si>): the part is inflated straight into each chunk's own buffer, and
// only the start of the element that runs past the cut is copied to the next. Each chunk
// is parsed in place by a parser of its own behind a copy of the document's opening tags,
// on its own thread, which frees the chunk's bytes as soon as it is parsed; the chunks'
// cells or texts join the book in order. At most twice as many chunks as threads are held
// at once, so memory stays a few chunks plus the cells. Whatever does not fit the plan (a
// comment, CDATA or processing instruction, where a tag may be text; a row without its
// number; a chunk that does not parse) sends the part to the plain one-pass reading.
constexpr std::uint32_t kChunkText = 0x80000000u;

struct Fallback {};

// Bytes of a chunk, left uninitialised until the part is inflated into them.
class ChunkBytes {
public:
    explicit ChunkBytes(std::size_t capacity = 0) : data_(new char[capacity]), capacity_(capacity) {}
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    std::size_t capacity() const { return capacity_; }
    // At least `capacity` bytes, the first `keep` kept.
    void grow(std::size_t capacity, std::size_t keep) {
        if (capacity <= capacity_) return;
        std::unique_ptr<char[]> bigger(new char[capacity]);
        std::memcpy(bigger.get(), data_.get(), keep);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_;
};

struct Chunk {
    ChunkBytes bytes;
    std::size_t size = 0;
    std::size_t bodyFrom = 0;  // where the elements begin (after the opening tags, in the first chunk)
    bool first = false, last = false;
    std::string_view body() const { return std::string_view(bytes.data(), size).substr(bodyFrom); }
};

// A comment, CDATA section or processing instruction may hold a tag as text: such a part
// is not cut. Each begins with one of these in the chunk it starts in.
bool plainMarkup(std::string_view body) {
    // '!' and '?' are rare in a sheet's XML, '<' is every few bytes: look for the rare one.
    for (char mark : {'!', '?'}) {
        for (std::size_t at = body.find(mark); at != std::string_view::npos; at = body.find(mark, at + 1))
            if (at > 0 && body[at - 1] == '<') return false;
    }
    return true;
}

// Feeds a chunk to a parser of its own; false when it does not parse.
bool parseChunkXml(const Chunk& chunk, const std::string& header, zipxml::XmlHandler& h) {
    try {
        zipxml::XmlStream xml(h, false);
        if (!chunk.first) xml.feed(header.data(), header.size(), false, "a part");
        xml.feed(chunk.bytes.data(), chunk.size, chunk.last, "a part");
    } catch (const ReadError&) {
        return false;
    }
    return true;
}

// Whether `s` has the start tag `tag` ("<row") at `at`.
bool startTagAt(std::string_view s, std::size_t at, std::string_view tag) {
    if (at + tag.size() >= s.size() || s.compare(at, tag.size(), tag) != 0) return false;
    char next = s[at + tag.size()];
    return next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r';
}

// Where the document's opening tags end, just after the start tag `container` ("<sheetData
// ...>"); npos when not in `s`.
std::size_t headerEnd(std::string_view s, std::string_view container) {
    std::size_t rootStart = std::string_view::npos;
    for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
        if (i + 1 < s.size() && s[i + 1] != '?' && s[i + 1] != '!') {
            rootStart = i;
            break;
        }
    }
    if (rootStart == std::string_view::npos) return std::string_view::npos;
    std::size_t at = s.find(container, rootStart);
    while (at != std::string_view::npos && !startTagAt(s, at, container)) at = s.find(container, at + 1);
    if (at == std::string_view::npos) return at;
    std::size_t close = s.find('>', at);
    if (close == std::string_view::npos || s[close - 1] == '/') return std::string_view::npos;
    return close + 1;
}

// The start of the last start tag `tag` in `s` after `from`, or npos.
std::size_t lastTagStart(std::string_view s, std::size_t from, std::string_view tag) {
    for (std::size_t at = s.size(); at > from + 1;) {
        --at;
        if (s[at] != '<') continue;  // a byte test per byte: the chunk is mostly not tags
        if (startTagAt(s, at, tag)) return at;
    }
    return std::string_view::npos;
}

// The chunks' buffers, each handed back once its chunk is parsed and taken again for a later
// chunk: a large part is inflated into memory already in use rather than into fresh pages,
// which cost the inflating thread a page fault and a page cleared per 4 KiB.
class ChunkBuffers {
public:
    explicit ChunkBuffers(std::size_t bytes) : bytes_(bytes) {}
    std::size_t bytes() const { return bytes_; }
    // A buffer of at least max(`bytes`, bytes()).
    ChunkBytes take(std::size_t bytes) {
        if (bytes <= bytes_) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                ChunkBytes b = std::move(free_.back());
                free_.pop_back();
                return b;
            }
        }
        return ChunkBytes(std::max(bytes, bytes_));
    }
    void give(ChunkBytes b) {
        if (b.capacity() != bytes_) return;  // one grown for a long row is not kept
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(b));
    }

private:
    const std::size_t bytes_;
    std::mutex mutex_;
    std::vector<ChunkBytes> free_;
};

// Reads the part into chunks of about `chunkBytes` cut before `item` tags ("<row") after
// the start tag `container` ("<sheetData"), each handed to `launch` as it is cut; `header`
// gets the part up to the end of that start tag, its XML declaration with it, so that every
// chunk is parsed in the encoding the part declares. False, with the whole part in `small`,
// when it ends before the first cut: one pass over it is all it takes. Throws Fallback for
// a part not to cut.
template <typename Launch>
bool cutPart(zipxml::PartReader& reader, ChunkBuffers& buffers, std::string_view container, std::string_view item,
             std::string& header, Launch&& launch, Chunk& small) {
    const std::size_t chunkBytes = buffers.bytes();
    // A piece longer than this (many megabytes of one row) is not worth cutting around.
    const std::size_t longest = 4 * chunkBytes + 65536;
    ChunkBytes buf = buffers.take(chunkBytes);
    std::size_t have = 0, want = chunkBytes, bodyFrom = 0;
    std::size_t searched = 0;  // buf[0, searched) was searched for a cut in vain
    bool first = true, ended = false;
    for (;;) {
        while (have < want && !ended) {
            if (buf.capacity() < want) buf.grow(want + (want >> 1), have);
            std::size_t n = reader.read(buf.data() + have, want - have);
            if (n == 0) ended = true;
            have += n;
        }
        if (ended) break;
        std::string_view got(buf.data(), have);
        if (first && header.empty()) {
            bodyFrom = headerEnd(got, container);
            if (bodyFrom == std::string::npos) {
                if (have > longest) throw Fallback{};  // opening tags beyond any real document's
                want = have + chunkBytes;
                continue;
            }
            // From the part's first byte: its XML declaration names the encoding every chunk
            // is parsed in.
            header = std::string(got.substr(0, bodyFrom));
        }
        // Only what came since the last search is searched again (each search runs from the end).
        std::size_t cut =
            lastTagStart(got, std::max(bodyFrom, searched >= item.size() ? searched - item.size() : 0), item);
        if (cut == std::string_view::npos) {
            if (have > longest) throw Fallback{};
            searched = have;
            want = have + chunkBytes;
            continue;
        }
        ChunkBytes next = buffers.take(have - cut);
        std::memcpy(next.data(), buf.data() + cut, have - cut);
        Chunk chunk;
        chunk.bytes = std::move(buf);
        chunk.size = cut;
        chunk.bodyFrom = bodyFrom;
        chunk.first = first;
        buf = std::move(next);
        have -= cut;
        want = chunkBytes;
        searched = 0;
        bodyFrom = 0;
        first = false;
        launch(std::move(chunk));
    }
    Chunk rest;
    rest.bytes = std::move(buf);
    rest.size = have;
    rest.first = first;
    rest.last = true;
    if (first) {
        small = std::move(rest);
        return false;
    }
    launch(std::move(rest));
    return true;
}

// Chunks in flight, parsed on the threads and joined in order; at most twice as many as
// there are threads, the oldest joined first to make room.
template <typename Result>
class ChunkQueue {
public:
    explicit ChunkQueue(ParseThreads& threads) : threads_(threads) {}
    template <typename Join>
    void push(std::function<Result()> parse, Join&& join) {
        if (running_.size() >= 2 * threads_.size()) join(pop());
        running_.push_back(threads_.run(std::move(parse)));
    }
    bool empty() const { return running_.empty(); }
    Result pop() {
        Result r = running_.front().get();
        running_.pop_front();
        return r;
    }
    // The chunks refer to the reading's frame: none may outlive it.
    ~ChunkQueue() {
        for (auto& f : running_)
            if (f.valid()) f.wait();
    }

private:
    ParseThreads& threads_;
    std::deque<std::future<Result>> running_;
};

// --- The shared strings in chunks
struct StringsChunk {
    std::unique_ptr<cells::StringPool> strings;
    std::uint32_t first = 0, count = 0;
    bool usable = true;
};

StringsChunk parseStringsChunk(const Chunk& chunk, const std::string& header) {
    StringsChunk r;
    r.strings = std::make_unique<cells::StringPool>();
    if (!plainMarkup(chunk.body())) {
        r.usable = false;
        return r;
    }
    // Room for the chunk's texts, which are never longer than their XML (an item takes at
    // least 16 bytes of it): address space only, beyond what they take.
    r.strings->reserve(chunk.size, chunk.size / 16 + 1);
    SharedStringsHandler h(*r.strings);
    r.usable = parseChunkXml(chunk, header, h);
    r.first = h.first;
    r.count = h.count;
    return r;
}

// Reads the shared strings into `pool`; false (and `pool` as it was) when the part is not
// one to cut. The strings are read in smaller chunks than a sheet: they are a tenth of it.
bool readStringsInChunks(const zipxml::ZipArchive& archive, const std::string& part, cells::StringPool& pool,
                         SharedStrings& out, ParseThreads& threads, std::size_t chunkBytes) {
    std::string header;  // before the queue, whose chunks refer to it
    std::vector<StringsChunk> done;
    auto keep = [&](StringsChunk r) {
        if (!r.usable) throw Fallback{};
        done.push_back(std::move(r));
    };
    ChunkBuffers buffers(chunkBytes);
    ChunkQueue<StringsChunk> queue(threads);
    Chunk small;
    bool cut;
    try {
        zipxml::PartReader reader(archive, part);
        cut = cutPart(
            reader, buffers, "<sst", "<si", header,
            [&](Chunk c) {
                queue.push(
                    [c = std::make_shared<Chunk>(std::move(c)), &header, &buffers] {
                        StringsChunk r = parseStringsChunk(*c, header);
                        buffers.give(std::move(c->bytes));
                        return r;
                    },
                    keep);
            },
            small);
        if (cut)
            while (!queue.empty()) keep(queue.pop());
    } catch (const Fallback&) {
        return false;
    } catch (const ReadError&) {
        return false;  // the one-pass reading gives the error, with its place in the part
    }
    if (!cut) {
        SharedStringsHandler h(pool);
        zipxml::XmlStream xml(h, false);
        xml.feed(small.bytes.data(), small.size, true, part);
        out = {h.first, h.count};
        return true;
    }
    std::size_t bytes = 0, count = 0;
    for (const StringsChunk& c : done) {
        bytes += c.strings->buffer().size();
        count += c.count;
    }
    pool.reserve(bytes, count);
    for (StringsChunk& c : done) {
        for (std::uint32_t i = 0; i < c.count; ++i) {
            pool.buffer() += c.strings->at(c.first + i);
            std::uint32_t index = pool.commit();
            if (out.count++ == 0) out.first = index;
        }
    }
    return true;
}

void readStrings(const zipxml::ZipArchive& archive, const std::string& part, cells::StringPool& pool, SharedStrings& out,
                 ParseThreads& threads, std::size_t chunkBytes) {
    if (partThreads() > 1 || chunkBytes != kSheetChunkBytes) {
        if (readStringsInChunks(archive, part, pool, out, threads, std::max<std::size_t>(chunkBytes / 4, 64))) return;
        out = {};
    }
    SharedStringsHandler h(pool);
    zipxml::parsePart(archive, part, h, false);
    out = {h.first, h.count};
}

// --- A sheet in chunks

struct SheetChunk {
    std::unique_ptr<cells::Sheet> sheet;
    std::unique_ptr<cells::StringPool> strings;
    std::size_t xmlBytes = 0;
    bool usable = true;
};

SheetChunk parseSheetChunk(const Chunk& chunk, const std::string& header, const SheetContext& ctx,
                           std::uint32_t maxRows, std::uint32_t maxColumns) {
    SheetChunk r;
    r.xmlBytes = chunk.size;
    r.strings = std::make_unique<cells::StringPool>();
    r.sheet = std::make_unique<cells::Sheet>("", r.strings.get(), maxRows, maxColumns);
    if (!plainMarkup(chunk.body())) {
        r.usable = false;
        return r;
    }
    SheetHandler h(*r.sheet, *r.strings, ctx, kChunkText);
    r.usable = parseChunkXml(chunk, header, h) && !h.rowWithoutReference();
    if (r.usable) r.sheet->finish();  // in order, as the cells join the book's sheet
    return r;
}

void readSheetInChunks(const zipxml::ZipArchive& archive, const std::string& part, cells::Sheet& sheet,
                       cells::StringPool& pool, const SheetContext& ctx, std::uint32_t maxRows, std::uint32_t maxColumns,
                       std::size_t chunkBytes) {
    zipxml::PartReader reader(archive, part);
    bool stringsKnown = false;
    auto join = [&](SheetChunk r) {
        if (!r.usable) throw Fallback{};
        if (!stringsKnown) {
            ctx.stringsRead.get();
            stringsKnown = true;
        }
        const std::uint32_t sstFirst = ctx.strings.first, sstCount = ctx.strings.count;
        for (const cells::StoredCell c : r.sheet->cells()) {
            std::uint32_t lo = c.lo;
            if (c.kind() == CellKind::Text) {
                if (lo & kChunkText) {
                    pool.buffer() += r.strings->at(lo & ~kChunkText);
                    lo = pool.commit();
                } else if (lo & kSharedRef) {
                    lo &= ~kSharedRef;
                    lo = lo < sstCount ? sstFirst + lo : 0;
                }
            }
            sheet.add(c.row(), c.column(), c.kind(), lo, c.hi);
        }
        if (!r.sheet->cells().empty())
            com::reportProgress(com::ProgressKind::RowsLoaded, r.sheet->cells().back().row() + 1, 0);
    };
    std::string header;  // before the queue, whose chunks refer to it
    ChunkBuffers buffers(chunkBytes);
    ChunkQueue<SheetChunk> queue(*ctx.threads);
    Chunk small;
    bool cut = cutPart(
        reader, buffers, "<sheetData", "<row", header,
        [&](Chunk c) {
            queue.push(
                [c = std::make_shared<Chunk>(std::move(c)), &header, &ctx, &buffers, maxRows, maxColumns] {
                    SheetChunk r = parseSheetChunk(*c, header, ctx, maxRows, maxColumns);
                    buffers.give(std::move(c->bytes));
                    return r;
                },
                join);
        },
        small);
    if (!cut) {
        ctx.stringsRead.get();
        SheetHandler sh(sheet, pool, ctx);
        zipxml::XmlStream xml(sh, false);
        xml.feed(small.bytes.data(), small.size, true, part);
        return;
    }
    while (!queue.empty()) join(queue.pop());
}

void readSheet(const zipxml::ZipArchive& archive, const std::string& part, cells::Sheet& sheet, cells::StringPool& pool,
               const SheetContext& ctx, std::uint32_t maxRows, std::uint32_t maxColumns, std::size_t chunkBytes) {
    if (partThreads() > 1 || chunkBytes != kSheetChunkBytes) {
        try {
            readSheetInChunks(archive, part, sheet, pool, ctx, maxRows, maxColumns, chunkBytes);
            return;
        } catch (const Fallback&) {
        } catch (const ReadError&) {
            // The one-pass reading gives the error, with its place in the sheet.
        }
        sheet = cells::Sheet(sheet.name(), &pool, maxRows, maxColumns);
    }
    ctx.stringsRead.get();
    SheetHandler sh(sheet, pool, ctx);
    // Sheets are the bulk of a workbook: read without resolving namespaces, by local names.
    zipxml::parsePart(archive, part, sh, false);
}

}  // namespace

void unescapeInPlace(std::string& s) {
    if (s.find("_x") == std::string::npos) return;
    auto hex = [](const char* p, std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = p[i];
            int d = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'   ? c - 'a' + 10
                : c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                         : -1;
            if (d < 0) return false;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        return true;
    };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t u;
        if (i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && s[i + 6] == '_' && hex(&s[i + 2], u)) {
            i += 7;
            std::uint32_t low;
            if (u >= 0xD800 && u < 0xDC00 && i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && s[i + 6] == '_' &&
                hex(&s[i + 2], low) && low >= 0xDC00 && low < 0xE000) {
                i += 7;
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            } else if (u >= 0xD800 && u < 0xE000) {
                u = 0xFFFD;
            }
            cells::appendUtf8(out, static_cast<char32_t>(u));
        } else {
            out += s[i++];
        }
    }
    s.swap(out);
}

std::string workbookPart(const zipxml::ZipArchive& archive) {
    if (archive.has("_rels/.rels")) {
        RelsHandler h("");
        zipxml::parsePart(archive, "_rels/.rels", h);
        for (const auto& [id, rel] : h.byId)
            if (rel.type == "officeDocument" && archive.has(rel.target)) return rel.target;
    }
    return archive.has("xl/workbook.xml") ? "xl/workbook.xml" : "";
}

std::unique_ptr<book::Book> read(const zipxml::ZipArchive& archive, std::size_t chunkBytes) {
    std::string main = workbookPart(archive);
    if (main.empty()) throw ReadError(ErrorKind::NotAWorkbook, "the package holds no workbook part");
    WorkbookHandler wh;
    zipxml::parsePart(archive, main, wh);
    std::map<std::string, Relationship> rels;
    bool relationshipsLost = !archive.has(relationshipsPartOf(main));
    if (!relationshipsLost) {
        try {
            rels = relationshipsOf(archive, main);
        } catch (const ReadError& e) {
            if (e.kind() != ErrorKind::Damaged) throw;
            relationshipsLost = true;
        }
    }
    if (relationshipsLost) rels = relationshipsFromContentTypes(archive, wh.sheets);

    auto b = std::make_unique<book::Book>(book::Format::Xlsx);
    StylesHandler styles;
    SharedStrings strings;
    for (const auto& [id, rel] : rels) {
        if (rel.type == "styles" && archive.has(rel.target)) zipxml::parsePart(archive, rel.target, styles);
    }
    // The shared strings are read beside the first sheet's rows, which only refer to them.
    std::string sharedPart;
    for (const auto& [id, rel] : rels)
        if (rel.type == "sharedStrings" && archive.has(rel.target)) sharedPart = rel.target;
    ParseThreads threads(partThreads());  // before the strings' reading, which uses them
    auto readSharedStrings = [&] {
        if (sharedPart.empty()) return;
        zipxml::ZipArchive own(archive.bytes(), archive.bounds());  // this thread's own reader of the archive
        readStrings(own, sharedPart, b->strings(), strings, threads, chunkBytes);
    };
    std::shared_future<void> stringsRead;
    if (partThreads() > 1) {
        stringsRead = std::async(std::launch::async, readSharedStrings).share();
    } else {
        std::promise<void> done;
        readSharedStrings();
        done.set_value();
        stringsRead = done.get_future().share();
    }
    // Whatever happens below, the strings' reading is over before this frame is left.
    struct Waiter {
        std::shared_future<void>& f;
        ~Waiter() { f.wait(); }
    } waiter{stringsRead};
    // A part is read once per open: a sheet list that names one part for several sheets (which
    // no spreadsheet writes) is refused, so that reading stays bounded by the package's content.
    std::set<std::string> sheetParts;
    for (const SheetEntry& e : wh.sheets) {
        auto it = rels.find(e.relId);
        if (it == rels.end() || it->second.type != "worksheet") continue;  // chart and macro sheets
        if (!archive.has(it->second.target))
            throw ReadError(ErrorKind::Damaged, "worksheet " + e.name + " is missing from the package");
        if (!sheetParts.insert(com::asciiLowered(it->second.target)).second)
            throw ReadError(ErrorKind::Damaged, "the sheet list names " + it->second.target + " more than once");
        cells::Sheet& sheet = b->addSheet(e.name);
        SheetContext ctx{styles.xfIsDate, strings, wh.date1904, stringsRead, &threads};
        readSheet(archive, it->second.target, sheet, b->strings(), ctx, b->maxRows(), b->maxColumns(), chunkBytes);
        sheet.finish();
    }
    if (b->sheetCount() == 0) throw ReadError(ErrorKind::NoWorksheet, "the workbook lists no worksheet");
    b->strings().shrink();
    return b;
}

}  // namespace xlsx
