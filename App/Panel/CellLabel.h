#pragma once
// One text cell of a left-panel table: a single line, margin 6 on every side, vertically centred,
// cut with a trailing ellipsis when the column is too narrow.

#include <QColor>
#include <QString>
#include <QWidget>

namespace vc::app::panel {

class CellLabel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int Margin = 6;

    // No colour: the palette's text colour.
    CellLabel(const QString& text, QColor colour, bool rightAligned, QWidget* parent = nullptr);

    const QString& Text() const noexcept { return text_; }
    QColor Colour() const noexcept { return colour_; }
    bool RightAligned() const noexcept { return rightAligned_; }
    // The text as painted at the current width (elided when it does not fit).
    QString ShownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor colour_;
    bool rightAligned_;
};

}  // namespace vc::app::panel
