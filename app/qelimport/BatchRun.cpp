#include "BatchRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <ostream>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "HostSetup.h"
#include "JsonWriter.h"
#include "ProblemLines.h"
#include "RejectsFile.h"
#include "EncodingHint.h"
#include "SheetLayouts.h"
#include "SheetReader.h"
#include "batch/BatchDriver.h"
#include "controller/Import.h"
#include "hostsys/BatchContext.h"
#include "hostsys/ErrorReporter.h"
#include "hostsys/HostDatabase.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"
#include "wizard/frmImport.h"

namespace app {

namespace {

// Indexed by the import type itself: the empty first entry keeps type 1 at "price", and a new type
// needs its entry here.
constexpr const char* kTypeNames[] = {"", "price", "opening", "count"};

struct Counts {
    int rowsRead = 0, rowsSaved = 0, rowsDiscarded = 0, fieldsDiscarded = 0;
    int records = 0, recordsSaved = 0, duplicates = 0, existing = 0, skipped = 0, superseded = 0, repeats = 0;
};

// How many rows gave a record, from the records the reading handed over.
int rowsWithRecords(const com::ObjectPtr& import) {
    std::vector<int> rows;
    auto imp = std::dynamic_pointer_cast<qelimport::Import>(import);
    // The host client's own records: the component in this process made them.
    auto records = imp ? std::dynamic_pointer_cast<nvx::Vector>(imp->vecData()) : nullptr;
    // Without an in-process Import, or with vecData of another kind, nothing can be counted and
    // the result is 0.
    if (!records) return 0;
    rows.reserve(records->items().size());
    for (const com::Variant& item : records->items()) {
        // The records stay held by the list: no reference is taken per record.
        const auto* d = item.isObject() ? dynamic_cast<const nvx::Dictionary*>(item.object().get()) : nullptr;
        if (!d) continue;
        // A row's records come together: each row is kept once.
        if (const std::optional<com::Variant> v = d->find("RowNo")) try {
                // A RowNo that does not convert is swallowed below: that record adds no row and
                // the count goes on.
                const int row = com::toInt32(*v);
                if (rows.empty() || rows.back() != row) rows.push_back(row);
            } catch (...) {}
    }
    // Records come in row order; should they not, a row is still counted once.
    if (!std::is_sorted(rows.begin(), rows.end())) std::sort(rows.begin(), rows.end());
    // unique drops only equal neighbours, hence the sort: 5, 3, 5 becomes 3, 5, 5, then 3, 5, and
    // counts as 2.
    return static_cast<int>(std::unique(rows.begin(), rows.end()) - rows.begin());
}

int recordCount(const com::ObjectPtr& import) {
    auto imp = std::dynamic_pointer_cast<qelimport::Import>(import);
    auto records = imp ? std::dynamic_pointer_cast<nvx::Vector>(imp->vecData()) : nullptr;
    return records ? static_cast<int>(records->items().size()) : 0;
}

// Existing records are mentioned only with a save outcome, and the policy's effect only when there
// are duplicates. A dry run with 10 rows read and 2 discarded gives "读取10行，试运行未保存，舍弃2行、0个字段。"
// after the program name.
std::string summaryLine(const Counts& c, const std::optional<hostsys::SaveOutcome>& s, bool dryRun) {
    std::string line = "qelimport: 读取" + std::to_string(c.rowsRead) + "行，";
    line += dryRun ? "试运行未保存"
                   : "保存" + std::to_string(c.rowsSaved) + "行（" + std::to_string(c.recordsSaved) + "条记录）";
    line += "，舍弃" + std::to_string(c.rowsDiscarded) + "行、" + std::to_string(c.fieldsDiscarded) + "个字段";
    if (s) {
        line += "；与已有记录重复" + std::to_string(c.duplicates) + "条";
        if (c.duplicates) {
            switch (s->policy) {
            case hostsys::DuplicatePolicy::Replace:
                line += "，已取代" + std::to_string(c.superseded) + "条已有记录";
                break;
            case hostsys::DuplicatePolicy::Skip: line += "，已跳过"; break;
            case hostsys::DuplicatePolicy::Add: line += "，已追加"; break;
            default: line += "，未保存任何记录"; break;
            }
        }
    }
    if (c.repeats) line += "；表内重复键" + std::to_string(c.repeats) + "条";
    return line + "。";
}

// The error box that stopped the run: the last box that gives an error number, as the
// component's and the error reporter's boxes do ("错误号：13", then "描述：" or "错误描述：").
struct StoppingError {
    std::string title, number, source, description;
    std::optional<int> row, column;  // where the description names a cell or a row
};

std::string lineAfter(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return {};
    const auto from = at + label.size();
    return text.substr(from, text.find_first_of("\r\n", from) - from);
}

std::optional<StoppingError> stoppingError(const std::vector<forms::ShownMessage>& boxes) {
    for (auto b = boxes.rbegin(); b != boxes.rend(); ++b) {
        const std::string number = lineAfter(b->prompt, "错误号：");
        if (number.empty()) continue;
        StoppingError e;
        e.title = b->title;
        e.number = number;
        e.source = lineAfter(b->prompt, "来源：");
        e.description = lineAfter(b->prompt, "描述：");
        // 第3行第2列, or 第3行 alone.
        static const std::regex kPlace("第([0-9]+)行(?:第([0-9]+)列)?");
        std::smatch m;
        if (std::regex_search(e.description, m, kPlace)) {
            e.row = std::stoi(m[1].str());
            if (m[2].matched) e.column = std::stoi(m[2].str());
        }
        return e;
    }
    return std::nullopt;
}

// The save refused for one row: the error the service raised, which the box turned into
// the system's own message without the row.
StoppingError refusalError(const hostsys::SaveRefusal& r, std::optional<int> column) {
    StoppingError e;
    e.title = "系统提示";
    e.number = std::to_string(r.number);
    e.source = r.source;
    e.description = r.row.message;
    e.row = r.row.row;
    e.column = column;
    return e;
}

// A row that lost only fields at the reading was saved with them empty: its fixed line in
// the rejects file meets its own record again, which only --on-existing replace takes over.
// The reason column says so for each such row, when the run saved.
std::vector<Problem> savedRowsNoted(const std::vector<Problem>& rows, bool saved) {
    if (!saved) return rows;
    std::set<int> dropped, fieldsOnly;
    for (const Problem& p : rows) {
        if (p.rowDropped) dropped.insert(p.row);
        if (p.fieldDropped) fieldsOnly.insert(p.row);
    }
    std::vector<Problem> out = rows;
    for (int row : fieldsOnly) {
        if (dropped.count(row)) continue;
        Problem note;
        note.row = row;
        note.message = "该行已保存，舍弃的字段留空；改正后再次导入时请用 --on-existing replace 取代已保存的记录。";
        out.push_back(std::move(note));
    }
    return out;
}

std::string cannotWrite(const std::string& path, int error) {
    return "无法写入文件：" + path + "（" + std::strerror(error) + "）";
}

void writeReport(const std::string& path, const Options& o, const std::string& sheet, const Counts& c,
                 const std::optional<hostsys::SaveOutcome>& s, int exitCode, const std::vector<Problem>& header,
                 const std::vector<Problem>& rows, SheetReader* sheetCells, const std::string& hint,
                 const std::optional<StoppingError>& error, const std::optional<std::string>& rejectsFile) {
    JsonWriter j;
    j.beginObject();
    j.key("type").value(o.importType);
    j.key("type_name").value(kTypeNames[o.importType]);
    j.key("file").value(std::filesystem::path(o.file).filename().string());
    j.key("sheet").value(sheet);
    j.key("batch_id");
    if (s && s->saved && s->batchId)
        j.value(static_cast<long long>(s->batchId));
    else
        j.null();
    j.key("dry_run").value(o.dryRun);
    j.key("on_existing")
        .value(s                          ? std::string(hostsys::policyName(s->policy))
                   : o.onExisting.empty() ? "refuse"
                                          : o.onExisting);
    j.key("exit_code").value(exitCode);
    j.key("counts").beginObject();
    j.key("rows_read").value(c.rowsRead);
    j.key("rows_saved").value(c.rowsSaved);
    j.key("rows_discarded").value(c.rowsDiscarded);
    j.key("fields_discarded").value(c.fieldsDiscarded);
    j.key("records").value(c.records);
    j.key("records_saved").value(c.recordsSaved);
    j.key("duplicates").value(c.duplicates);
    j.key("existing").value(c.existing);
    j.key("skipped").value(c.skipped);
    j.key("superseded").value(c.superseded);
    j.key("repeats_in_sheet").value(c.repeats);
    j.endObject();
    j.key("problems").beginArray();
    auto problem = [&](const Problem& p, const char* kind) {
        j.beginObject();
        j.key("kind").value(kind);
        j.key("row").value(p.row);
        j.key("column");
        if (p.column)
            j.value(*p.column);
        else
            j.null();
        j.key("header").value(p.column && sheetCells ? sheetCells->text(1, *p.column) : std::string());
        j.key("value").value(p.column && sheetCells ? sheetCells->text(p.row, *p.column) : std::string());
        j.key("message").value(p.message);
        j.endObject();
    };
    for (const Problem& p : header) problem(p, "header");
    for (const Problem& p : rows) problem(p, "row");
    j.endArray();
    j.key("hint").value(hint);
    j.key("rejects_file");
    if (rejectsFile)
        j.value(*rejectsFile);
    else
        j.null();
    j.key("error");
    if (error) {
        auto number = [&](const std::optional<int>& v) {
            if (v)
                j.value(*v);
            else
                j.null();
        };
        j.beginObject();
        j.key("title").value(error->title);
        // "13", or the error reporter's "-2147217873 (0x80040E2F)": the number alone, so that
        // every report gives one type; any other text as it stands.
        j.key("number");
        static const std::regex kNumber("(-?[0-9]{1,11})(?: \\(0x[0-9A-Fa-f]{1,8}\\))?");
        std::smatch m;
        if (std::regex_match(error->number, m, kNumber))
            j.value(static_cast<long long>(std::stoll(m[1].str())));
        else
            j.value(error->number);
        j.key("source").value(error->source);
        j.key("description").value(error->description);
        j.key("row");
        number(error->row);
        j.key("column");
        number(error->column);
        j.endObject();
    } else {
        j.null();
    }
    j.endObject();
    std::ofstream f(path, std::ios::binary);
    f << j.text() << "\n";
    f.close();  // what is still buffered can fail too (a full disk)
    if (!f) throw std::runtime_error(cannotWrite(path, errno ? errno : EIO));
}

// The report and the rejects file are created (when missing) before anything is read, so
// that a path that cannot be written stops the run before the save, not after it. An
// existing file is left as it is until it is written at the end.
// A report or rejects file must not be the workbook being imported, the host database (or
// its journals), or the other output: writing it would destroy what it names. Compared by the
// file itself (device and inode) where it exists, else by its path.
std::string outputClash(const Options& o, const std::string& context) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> guarded = {{o.file, "--file"}};
    if (const auto db = sqlitePathOf(context))
        for (const char* tail : {"", "-wal", "-shm", "-journal"}) guarded.emplace_back(*db + tail, "--db");
    auto same = [](const std::string& a, const std::string& b) {
        std::error_code ec;
        if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
        return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
    };
    for (const auto& [path, option] : {std::pair(o.reportFile, "--report"), std::pair(o.rejectsFile, "--rejects")}) {
        if (path.empty()) continue;
        for (const auto& [other, whose] : guarded)
            if (same(path, other)) return std::string(option) + " names the file of " + whose + ": " + path;
    }
    if (!o.reportFile.empty() && !o.rejectsFile.empty() && same(o.reportFile, o.rejectsFile))
        return "--report and --rejects name the same file: " + o.reportFile;
    return {};
}

std::string createOutputFiles(const Options& o, std::vector<std::string>* made) {
    for (const std::string* path : {&o.reportFile, &o.rejectsFile}) {
        if (path->empty()) continue;
        int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        if (fd >= 0) {
            if (made) made->push_back(*path);
        } else if (errno == EEXIST) {
            fd = ::open(path->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        }
        if (fd < 0) return cannotWrite(*path, errno);
        ::close(fd);
    }
    return {};
}

int code0(const batch::BatchDriver& d) { return d.exitStatus(); }

// The file's digest, taken on a thread of its own. A run that ends without asking for it
// (the workbook never opened, or the save never came) stops it at its next chunk rather
// than waiting for the whole file.
class FileDigest {
public:
    explicit FileDigest(const std::string& path) {
        std::promise<std::string> done;
        result_ = done.get_future().share();
        thread_ = std::thread([this, path, done = std::move(done)]() mutable {
            try {
                done.set_value(hostsys::fileSha256(path, &stop_));
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
    }
    ~FileDigest() {
        stop_ = true;
        thread_.join();
    }
    FileDigest(const FileDigest&) = delete;
    FileDigest& operator=(const FileDigest&) = delete;
    std::string get() const { return result_.get(); }

private:
    std::atomic<bool> stop_{false};
    std::shared_future<std::string> result_;
    std::thread thread_;
};

}  // namespace

int prepareBatchOutputs(const Options& o, const std::string& context, std::vector<std::string>& made,
                        std::ostream& err) {
    if (const std::string why = outputClash(o, context); !why.empty()) {
        err << "qelimport: " << why << std::endl;
        return batch::kExitUsage;
    }
    if (const std::string why = createOutputFiles(o, &made); !why.empty()) {
        err << "qelimport: " << why << std::endl;
        removeUnwritten(made);
        made.clear();
        return batch::kExitFailed;
    }
    return 0;
}

void removeUnwritten(const std::vector<std::string>& made) {
    for (const std::string& path : made) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path.c_str());
    }
}

namespace {

// What the signal handler takes away: paths kept as C strings, set before it is installed.
std::vector<std::string> g_unwritten;
std::vector<const char*> g_unwrittenPaths;

extern "C" void removeUnwrittenAndDie(int signal) {
    // Only what a handler may call: stat, unlink, raise. The handler was reset to the
    // default (SA_RESETHAND), so raising the signal again ends the process by it.
    for (const char* path : g_unwrittenPaths) {
        struct stat st {};
        if (::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path);
    }
    ::raise(signal);
}

}  // namespace

void removeUnwrittenOnSignal(const std::vector<std::string>& made) {
    if (made.empty()) return;
    g_unwritten = made;
    g_unwrittenPaths.clear();
    for (const std::string& path : g_unwritten) g_unwrittenPaths.push_back(path.c_str());
    struct sigaction action {};
    action.sa_handler = removeUnwrittenAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int runBatch(const Options& o, const std::string& context, const std::function<com::ObjectPtr()>& runImport,
             std::ostream& out, std::ostream& err) {
    // Done before the database was opened already when the program runs; again here for a
    // caller that comes straight here (it changes nothing the second time).
    std::vector<std::string> made;
    if (const int code = prepareBatchOutputs(o, context, made, err)) return code;
    batch::BatchDriver driver(o.file, o.sheet, out, err, "qelimport");
    // Progress of long steps as one updating line, only where someone watches it.
    if (&err == &std::cerr && ::isatty(STDERR_FILENO)) driver.setProgressStream(stderr);
    // Every message box goes to standard error here, the error reporter's among them.
    hostsys::ErrorReporter::setStandardErrorLine(false);
    driver.install();
    const hostsys::DuplicatePolicy policy =
        hostsys::parseDuplicatePolicy(o.onExisting.empty() ? "refuse" : o.onExisting).value();
    const std::string fileName = std::filesystem::path(o.file).filename().string();
    // The file's digest for the batch record is taken beside the reading, which it does
    // not wait for; the save asks for it only when it writes the batch row.
    FileDigest sha(o.file);
    hostsys::clearSaveOutcome();
    auto previous = hostsys::setBatchInfoProvider([&] {
        hostsys::BatchInfo info;
        info.fileName = fileName;
        info.fileSha256 = sha.get();
        info.onExisting = policy;
        info.dryRun = o.dryRun;  // the save runs whole and is rolled back
        if (qelimport::frmImport* f = driver.form()) {
            info.sheet = f->WorkSheet();
            DiscardCounts d = countDiscards(parseProblems(f->form().control("Text2").text()));
            info.rowsDiscarded = d.rows;
            info.fieldsDiscarded = d.fields;
        }
        return info;
    });
    com::ObjectPtr import = runImport();
    // Not through driver.form(): the controller drops its form when a save fails.
    const std::string sheet = driver.sheetChosen();
    hostsys::setBatchInfoProvider(previous);

    std::vector<Problem> header;
    if (code0(driver) == batch::kExitHeaderProblems)
        for (Problem& p : parseProblems(driver.resultText(3)))
            if (p.row > 0) header.push_back(std::move(p));
    std::vector<Problem> rows;
    if (driver.highestStep() >= 5)
        for (Problem& p : parseProblems(driver.resultText(5)))
            if (p.row > 0) rows.push_back(std::move(p));
    const DiscardCounts readDiscards = countDiscards(rows);
    const auto saveOutcome = hostsys::lastSaveOutcome();
    // The rows the save left out (a value the host cannot store) are row problems too.
    const std::size_t savedFrom = rows.size();
    if (saveOutcome)
        for (const hostsys::RowProblem& p : saveOutcome->rowProblems) {
            Problem q;
            q.row = p.row;
            q.message = p.message;
            q.rowDropped = true;
            rows.push_back(std::move(q));
        }
    // The row that stopped the save (a date or number the database cannot hold): named in
    // the report, though the box said only which kind of column. Nothing was saved, so it
    // counts as no discard.
    if (saveOutcome && saveOutcome->refusal) {
        Problem q;
        q.row = saveOutcome->refusal->row.row;
        q.message = saveOutcome->refusal->row.message + "本次导入未保存任何记录。";
        rows.push_back(std::move(q));
    }
    const DiscardCounts discards = countDiscards(rows);

    Counts c;
    c.records = recordCount(import);
    c.rowsDiscarded = discards.rows;
    c.fieldsDiscarded = discards.fields;
    c.rowsRead = rowsWithRecords(import) + readDiscards.rows;
    if (saveOutcome) {
        c.recordsSaved = saveOutcome->saved ? saveOutcome->recordsSaved : 0;
        c.rowsSaved = saveOutcome->saved ? saveOutcome->rowsSaved : 0;
        c.duplicates = saveOutcome->duplicates;
        c.existing = saveOutcome->existing;
        c.skipped = saveOutcome->skipped;
        c.superseded = saveOutcome->superseded;
        c.repeats = saveOutcome->repeatsInSheet;
    }
    import.reset();  // the component's spreadsheet instance quits here

    int code = driver.exitStatus();
    const bool readWhole = driver.highestStep() >= 5;
    // A save that went through but wrote no record (and recorded no batch): every record
    // was there already under skip, or every row read was discarded.
    const bool savedNothing =
        saveOutcome && (saveOutcome->saved || saveOutcome->dryRun) && saveOutcome->recordsSaved == 0;
    if (code != batch::kExitHeaderProblems) {
        if (saveOutcome && saveOutcome->refused && !saveOutcome->saved)
            code = batch::kExitDuplicates;
        else if (code == batch::kExitDone && savedNothing && c.skipped)
            code = batch::kExitDuplicates;
        else if (code == batch::kExitDone && savedNothing && discards.rows)
            code = batch::kExitAllDiscarded;
        else if (code == batch::kExitDone && (discards.rows || discards.fields || c.skipped))
            code = batch::kExitDiscarded;
    }

    // The rest needs the sheet's own cells: the header texts and values of the problems.
    std::unique_ptr<SheetReader> cells;
    std::string hint;
    const bool needCells = !o.reportFile.empty() || !o.rejectsFile.empty() || code == batch::kExitHeaderProblems;
    if (needCells && !sheet.empty()) {
        try {
            cells = std::make_unique<SheetReader>(o.file, sheet);
        } catch (const std::exception& e) {
            err << "qelimport: " << e.what() << std::endl;
        }
    }
    // The save names a column by its header text.
    std::optional<int> refusedColumn;
    if (cells && saveOutcome) {
        const std::vector<std::string> titles = cells->headerRow();
        auto columnOf = [&](const std::string& header) -> std::optional<int> {
            const auto at = std::find(titles.begin(), titles.end(), header);
            if (at == titles.end()) return std::nullopt;
            return static_cast<int>(at - titles.begin()) + 1;
        };
        for (std::size_t i = savedFrom; i < savedFrom + saveOutcome->rowProblems.size(); ++i)
            rows[i].column = columnOf(saveOutcome->rowProblems[i - savedFrom].column);
        if (saveOutcome->refusal) rows.back().column = refusedColumn = columnOf(saveOutcome->refusal->row.column);
    }
    if (code == batch::kExitHeaderProblems && cells) {
        bool gsp = false;
        try {
            gsp = o.importType == 3 && hostsys::editionFlag(context);
        } catch (...) {}
        hint = headerHint(o.importType, gsp, cells->headerRow());
        if (hint.empty()) hint = encodingHint(o.file, o.importType, gsp);
        if (!hint.empty()) out << hint << "\n" << std::flush;
    }
    if (readWhole || saveOutcome) err << summaryLine(c, saveOutcome, o.dryRun) << std::endl;
    // The rejects first: the report names the file they went to.
    std::string failure;
    std::optional<RejectsWritten> rejects;
    try {
        if (!o.rejectsFile.empty()) {
            rejects = writeRejects(o.rejectsFile,
                                   savedRowsNoted(rows, saveOutcome && saveOutcome->saved && !o.dryRun), cells.get());
            if (rejects->path != o.rejectsFile)
                err << "qelimport: 舍弃的行共" << rejects->rows << "行，.xls 工作表容纳不下（最多65535行、254列），已写入 "
                    << rejects->path << std::endl;
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    try {
        if (!o.reportFile.empty())
            writeReport(o.reportFile, o, sheet, c, saveOutcome, code, header, rows, cells.get(), hint,
                        code != batch::kExitFailed ? std::nullopt
                        : saveOutcome && saveOutcome->refusal
                            ? refusalError(*saveOutcome->refusal, refusedColumn)
                            : stoppingError(driver.messagesShown()),
                        rejects ? std::optional<std::string>(rejects->path) : std::nullopt);
    } catch (const std::exception& e) {
        if (failure.empty()) failure = e.what();
    }
    if (!failure.empty()) {
        err << "qelimport: " << failure << std::endl;
        return batch::kExitFailed;
    }
    return code;
}

}  // namespace app
