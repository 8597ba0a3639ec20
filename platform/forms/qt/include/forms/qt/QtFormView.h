#pragma once
// The Qt renderer: a real dialog built from a form of the control model. It owns its
// widgets, mirrors every property change of the model into them and hands user input
// (clicks, picks, typing, the close button, Esc and Enter) back to the model, which
// runs the form's handlers. The view never outlives its form.
#include <QDialog>
#include <map>

#include "forms/Form.h"
#include "forms/FormView.h"
#include "forms/ProgressMeter.h"

class QWidget;

namespace forms::qt {

class QtFormView : public QDialog, public FormView {
public:
    explicit QtFormView(Form& form, QWidget* parent = nullptr);
    ~QtFormView() override;

    using FormView::form;
    // The widget showing a control (nullptr for lines, which their container draws).
    QWidget* widgetFor(const Control& c) const;
    QWidget* widgetFor(std::string_view name, int index = kNoIndex) const;

    // Draws the progress of a busy period along the form's bottom strip, by painting
    // those two widgets only: no event is processed, nothing of the form runs.
    void paintProgress(const ProgressView& view);
    void hideProgress();
    // The progress widgets (nullptr until first drawn): the bar and the count.
    QWidget* progressBar() const { return progressBar_; }
    QWidget* progressCount() const { return progressCount_; }
    QString progressText() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void build(Control& c, QWidget* parent);
    bool hasWidget(const Control& c) const override { return widgetFor(c) != nullptr; }
    void applyToForm(Prop what) override;
    void applyToControl(Control& c, Prop what) override;
    void loadedChanged() override;
    void applyTabOrder() override;
    void applyIcon() override;
    void applyFocus() override;
    void lineChanged(Control& line) override;

    void placeProgress();

    std::map<const Control*, QWidget*> widgets_;
    QWidget* progressBar_ = nullptr;    // owned by the dialog
    QWidget* progressCount_ = nullptr;  // owned by the dialog
};

// Runs a handler of the model from a Qt signal: an error must not unwind through Qt's
// event dispatch, so it is shown and the window goes on.
void runGuarded(const std::function<void()>& handler);

}  // namespace forms::qt
