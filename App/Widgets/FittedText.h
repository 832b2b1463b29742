#pragma once
// A label whose text never changes its size or the layout around it: the text is set in as many
// lines as the height it is given holds, its words wrapped, and a text longer than those lines
// ends in "…" with the whole of it in the tooltip. text() stays the whole text. UI thread.

#include <QLabel>

namespace vc::app {

class FittedText final : public QLabel {
public:
    explicit FittedText(QWidget* parent = nullptr);

    // The lines shown for the current text, size and font (the last one cut with "…" when the
    // text does not fit whole).
    QStringList ShownLines() const;
    bool Cut() const;

    // Its height never follows its text: a word-wrapping label's would.
    bool hasHeightForWidth() const override { return false; }
    int heightForWidth(int) const override { return -1; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList Lines(bool* cut) const;
};

}  // namespace vc::app
