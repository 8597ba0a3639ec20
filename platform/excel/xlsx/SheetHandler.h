#pragma once
// A worksheet part's cells, streamed into a sheet: numbers (dates by their cell format),
// shared, inline and formula texts, booleans, errors, ISO dates; cells and rows without
// references take the next place. Used for a whole part and for each chunk of a large one.
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "RunText.h"
#include "excel/cells/Sheet.h"
#include "excel/cells/StringPool.h"
#include "excel/zipxml/NamespaceScope.h"
#include "excel/zipxml/XmlParser.h"

namespace zipxml {
class ParseThreads;
}

namespace xlsx {

using zipxml::ParseThreads;

enum class CellType { Number, Shared, FormulaText, Inline, Boolean, Error, IsoDate };

// A shared string's index as a chunk keeps it, for the join to resolve; and the flag of a
// text a chunk keeps in its own pool.
constexpr std::uint32_t kSharedRef = 0x40000000u;
constexpr std::uint32_t kChunkText = 0x80000000u;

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
    // Whether a chunk's rows are read by the chunk scanner (the XML parser taking whatever it
    // does not read), or by the XML parser alone.
    bool scanChunks = true;
};

class SheetHandler final : public zipxml::XmlHandler {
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

    void start(const char* name, const zipxml::Attributes& a) override;
    void end(const char* name) override;
    // An element of the sheet's own namespace, by its local name, with its attributes r, s
    // and t (a view without data where one is absent); what start() and end() do once the
    // namespace is known. The chunk scanner calls these for the elements it reads itself.
    void startOwn(std::string_view local, std::string_view r, std::string_view s, std::string_view t);
    void endOwn(std::string_view local);
    // Whether an element of this name (as written) is of the sheet's namespace here.
    bool owns(std::string_view name) const { return scope_.owns(name); }
    void text(const char* s, std::size_t n) override {
        if (inV_)
            value_.append(s, n);
        else if (inIs_ && run_.collecting())
            inline_.append(s, n);
    }

private:
    void addText(std::string& text);
    void finishCell();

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

}  // namespace xlsx
