/*
 * Feeds the wizard pictures with canned data: an object tree that is called by member name, and
 * event handlers that answer with sample texts. A lookup turns a name into a number, and invoke
 * runs the lambda stored under that number. Each lambda that leads further down holds the object
 * it returns, so the root alone keeps the tree alive. In the waiting steps the picture is taken
 * before the message is set, while the wizard is still inside its event.
 */
#include "screenshots/PictureSamples.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pictures {

const char* const kSampleCheck =
    "工作薄第1行第2列不是“商品名称”。\r\n工作薄第1行第5列不是“币别名称”。\r\n工作薄第1行最后一列不是“备注”。\r\n";
const char* const kSampleRead =
    "第5行第4列应该为数值。如果继续导入,该字段将被舍弃。\r\n第9行第6列应该为数值。如果继续导入,该字段将被舍弃。\r\n"
    "第12行第5列应该为数值。如果继续导入,该字段将被舍弃。\r\n第20行第4列应该为数值。如果继续导入,该字段将被舍弃。\r\n"
    "第21行第4列应该为数值。如果继续导入,该字段将被舍弃。\r\n第33行第7列应该为数值。如果继续导入,该字段将被舍弃。\r\n"
    "第34行第7列应该为数值。如果继续导入,该字段将被舍弃。\r\n";
const char* const kSampleImport = "共导入 128 条基础价格记录。\r\n其中 3 条记录的商品编号不存在，已跳过。\r\n";

namespace {

const char* const kSampleSheets[] = {"基础价格", "Sheet2", "Sheet3"};

// A server for the pictures: answers the members it was given, by name.
class SampleObject : public com::Object {
public:
    using Handler = std::function<com::Variant(com::InvokeKind, com::Args)>;
    // Members are only appended, so an id once handed out stays valid. If a name is added twice,
    // the lookup finds the first.
    void on(std::string name, Handler h) { members_.push_back({std::move(name), std::move(h)}); }
    com::DispId getIdsOfNames(std::string_view name) const override {
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (members_[i].first == name) return static_cast<com::DispId>(i + 1);
        raiseMemberNotFound();
    }
    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override {
        // Ids start at 1. Without the first test, id 0 would pass the second and index position
        // -1.
        if (id < 1 || static_cast<std::size_t>(id) > members_.size()) raiseMemberNotFound();
        return members_[static_cast<std::size_t>(id - 1)].second(kind, args);
    }

private:
    std::vector<std::pair<std::string, Handler>> members_;
};

}  // namespace

com::ObjectPtr sampleApplication() {
    using com::Variant;
    auto sheets = std::make_shared<SampleObject>();
    sheets->on("Count", [](auto, auto) { return Variant(std::int32_t(std::size(kSampleSheets))); });
    sheets->on("Item", [](auto, com::Args a) {
        auto ws = std::make_shared<SampleObject>();
        // Sheet numbers count from 1 and must lie within Count: 1 gives element 0, 3 gives
        // "Sheet3".
        std::string name = kSampleSheets[com::toInt32(a[0].get()) - 1];
        ws->on("Name", [name](auto, auto) { return Variant(name); });
        return Variant(ws);
    });
    auto book = std::make_shared<SampleObject>();
    book->on("Worksheets", [sheets](auto, auto) { return Variant(sheets); });
    auto books = std::make_shared<SampleObject>();
    books->on("Open", [book](auto, auto) { return Variant(book); });
    books->on("Item", [book](auto, auto) { return Variant(book); });
    auto app = std::make_shared<SampleObject>();
    // These handlers ignore the kind of call, so setting Visible and calling Quit both succeed
    // with an empty result.
    for (const char* flag : {"Visible", "DisplayAlerts", "Quit"}) app->on(flag, [](auto, auto) { return Variant(); });
    app->on("Workbooks", [books](auto, auto) { return Variant(books); });
    return app;
}

void SampleEvents::HadFilePath(bool& blnSuccess) {
    shoot(2);
    blnSuccess = true;
}

void SampleEvents::FileChecking(std::string& strMsg, bool& blnSuccess) {
    strMsg = checkProblems ? kSampleCheck : "";
    blnSuccess = true;
}

void SampleEvents::FileReading(std::string& strMsg, bool& blnSuccess) {
    shoot(4);
    // Unlike shoot, which must be set before steps 2, 4 and 6, this callback may be left empty.
    if (shootProgress) shootProgress();
    strMsg = kSampleRead;
    blnSuccess = true;
}

void SampleEvents::DataImporting(std::string& strMsg, bool& blnSuccess) {
    shoot(6);
    strMsg = kSampleImport;
    blnSuccess = true;
}

}  // namespace pictures
