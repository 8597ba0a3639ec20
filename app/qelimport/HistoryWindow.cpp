#include "HistoryWindow.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "HistoryTexts.h"
#include "VisibleText.h"
#include "com/AutomationError.h"
#include "forms/Services.h"
#include "forms/qt/QtConvert.h"

namespace app {

namespace {

using forms::qt::toQString;

constexpr const char* kTitle = "导入历史";
constexpr const char* kBoxTitle = "系统提示";
constexpr int kExitFailed = 3;
constexpr int kStyleCritical = 16;
constexpr int kStyleWarning = 48;
constexpr int kStyleInformation = 64;
// Yes/No with No the default: nothing is taken back by a stray Enter.
constexpr int kStyleAskNoFirst = 32 + 4 + 256;

// The host's boxes go through the forms services, as every host dialog does.
void tell(int style, const std::string& text) { forms::services().messageBox(text, style, kBoxTitle); }

QTableWidgetItem* cell(const std::string& text) {
    auto* item = new QTableWidgetItem(toQString(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

HistoryWindow::HistoryWindow(std::string context, QWidget* parent) : QDialog(parent), context_(std::move(context)) {
    setWindowTitle(toQString(kTitle));
    table_ = new QTableWidget(this);
    table_->setColumnCount(8);
    table_->setHorizontalHeaderLabels({toQString("批次"), toQString("时间"), toQString("类型"), toQString("文件"),
                                       toQString("工作表"), toQString("用户"), toQString("行数"), toQString("状态")});
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(7, QHeaderView::Stretch);
    table_->setToolTip(toQString("行数：保存的行数/读取的行数"));

    undo_ = new QPushButton(toQString("撤销(&U)"), this);
    auto* close = new QPushButton(toQString("关闭(&C)"), this);
    // Enter does not undo: it closes, as the default button.
    undo_->setAutoDefault(false);
    close->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(undo_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(760, 360);

    connect(undo_, &QPushButton::clicked, this, [this] { undoSelected(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
}

bool HistoryWindow::reload(bool quiet) {
    std::vector<hostsys::BatchSummary> list;
    try {
        list = hostsys::listBatches(context_);
    } catch (const com::AutomationError& e) {
        if (!quiet) tell(kStyleCritical, e.description());
        return false;
    }
    const std::int64_t keep = selected() ? selected()->id : 0;
    batches_.assign(list.rbegin(), list.rend());
    table_->setRowCount(static_cast<int>(batches_.size()));
    int select = batches_.empty() ? -1 : 0;
    for (int r = 0; r < static_cast<int>(batches_.size()); ++r) {
        const hostsys::BatchSummary& b = batches_[static_cast<std::size_t>(r)];
        const std::string texts[] = {std::to_string(b.id),
                                     b.importedAt,
                                     typeCaption(b.importType),
                                     controlsEscaped(b.fileName),
                                     controlsEscaped(b.sheet),
                                     controlsEscaped(b.user),
                                     std::to_string(b.rowsSaved) + "/" + std::to_string(b.rowsRead),
                                     stateCaption(b)};
        for (int c = 0; c < 8; ++c) table_->setItem(r, c, cell(texts[c]));
        if (b.id == keep) select = r;
    }
    table_->resizeColumnsToContents();
    if (select >= 0) table_->selectRow(select);
    table_->setFocus();
    selectionChanged();
    return true;
}

const hostsys::BatchSummary* HistoryWindow::selected() const {
    const QList<QTableWidgetItem*> items = table_->selectedItems();
    if (items.isEmpty()) return nullptr;
    const int row = items.front()->row();
    if (row < 0 || row >= static_cast<int>(batches_.size())) return nullptr;
    return &batches_[static_cast<std::size_t>(row)];
}

void HistoryWindow::selectionChanged() {
    const hostsys::BatchSummary* b = selected();
    undo_->setEnabled(b && b->state != "undone");
}

void HistoryWindow::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // Back from another window (or from one of our boxes): the list as the database has it
    // now. Quietly: a database gone away says so at the next undo, not at every return.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) reload(true);
}

void HistoryWindow::undoSelected() {
    const hostsys::BatchSummary* chosen = selected();
    if (!chosen) return;
    const std::int64_t id = chosen->id;
    // The batch as it is now, not as listed: another process may have undone it, or a
    // later batch superseded its records, since the list was read.
    if (!reload()) return;
    const auto now = std::find_if(batches_.begin(), batches_.end(), [&](const auto& x) { return x.id == id; });
    if (now == batches_.end() || now->state == "undone") {
        // The command's own refusals for the same cases.
        tell(kStyleWarning, now == batches_.end() ? hostsys::unknownBatchText(id) : hostsys::alreadyUndoneText(id));
        return;
    }
    const hostsys::BatchSummary b = *now;
    std::string question;
    std::vector<hostsys::HoldingBatch> skipping;
    try {
        skipping = hostsys::skippedForBatch(context_, b.id);
        question = undoQuestionText(b, hostsys::restoredByUndo(context_, b.id), skipping);
    } catch (const com::AutomationError& e) {
        tell(kStyleWarning, e.description());
        return;
    }
    if (forms::services().messageBox(question, kStyleAskNoFirst, kBoxTitle) != forms::IdYes) {
        reload();
        return;
    }
    try {
        // undoBatch decides in its own transaction, by the database as it is then.
        const hostsys::UndoResult r = hostsys::undoBatch(context_, b.id);
        tell(kStyleInformation, undoneText(b.id, r) + (skipping.empty() ? "" : "\r\n" + skippedLaterText(skipping)));
    } catch (const com::AutomationError& e) {
        // The same refusals as the command's: already undone, superseded by a later batch.
        tell(kStyleWarning, e.description());
    }
    reload();
}

int runHistoryWindow(const std::string& context) {
    HistoryWindow window(context);
    if (!window.reload()) return kExitFailed;
    window.exec();
    return 0;
}

}  // namespace app
