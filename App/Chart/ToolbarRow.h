#pragma once
// A toolbar row of two groups: the lead at the left and the tail filling the rest. When the row is
// narrower than both groups need side by side, the tail moves to a second line under the lead, so
// that no caption or control is cut. A note of the tail (a message label) is read whole: beside
// the lead while its text fits there, else on the tail's own line, where its words wrap when even
// that line is too narrow.

#include <QWidget>

class QBoxLayout;
class QLabel;

namespace vc::app::chart {

class ToolbarRow final : public QWidget {
public:
    static constexpr int LineGap = 2;

    ToolbarRow(QWidget* lead, QWidget* tail, const QMargins& margins, int spacing, QWidget* parent = nullptr);

    bool Wrapped() const noexcept { return wrapped_; }
    // The width both groups need on one line: the lead at its natural width, the tail at its least
    // (with the note's whole text).
    int OneLineWidth() const;

    // The tail's label whose text must be read whole; word wrap is switched on for it.
    void SetNote(QLabel* note);
    // To be called whenever the note's text changed.
    void NoteChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit(int width);
    // The width the note's text takes on one line; 0 without a note or text.
    int NoteWidth() const;

    QBoxLayout* layout_;
    QWidget* lead_;
    QWidget* tail_;
    QLabel* note_ = nullptr;
    int spacing_;
    bool wrapped_ = false;
};

}  // namespace vc::app::chart
