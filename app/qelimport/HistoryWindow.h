#pragma once
// qelimport history on a display: the host database's batches in a window of the host's
// own (time, type, file, sheet, user, rows, state), newest first, with 撤销 for the batch
// selected. Undo asks first, naming what becomes live again, and goes by the same rules
// as `qelimport undo` (hostsys::undoBatch decides; its refusal is shown as it words it).
// Another clerk may undo or add batches while the window is open: the list is read again
// before an undo asks (the question is about the batch as the database has it now), after
// it, and whenever the window becomes active again.
#include <QDialog>
#include <string>
#include <vector>

#include "hostsys/BatchHistory.h"

class QPushButton;
class QTableWidget;

namespace app {

class HistoryWindow : public QDialog {
public:
    explicit HistoryWindow(std::string context, QWidget* parent = nullptr);

    // Reads the batches again; false (after a box that says why, unless `quiet`) when
    // they cannot be read.
    bool reload(bool quiet = false);
    const std::vector<hostsys::BatchSummary>& batches() const { return batches_; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void undoSelected();
    void selectionChanged();
    const hostsys::BatchSummary* selected() const;

    std::string context_;
    std::vector<hostsys::BatchSummary> batches_;  // as listed: newest first
    QTableWidget* table_ = nullptr;
    QPushButton* undo_ = nullptr;
};

// Runs the window modally; the exit status: 0, or 3 when the history cannot be read.
int runHistoryWindow(const std::string& context);

}  // namespace app
