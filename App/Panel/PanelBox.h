#pragma once
// The thin bordered box of the left panel's tables: one child, an optional background, a border
// line on chosen sides, inner padding and an outer margin that stays unpainted. The rows, header
// bars and title bars of a list are such boxes; a list's alignment and striping look for them.

#include <QColor>
#include <QMargins>
#include <QWidget>

class QVBoxLayout;

namespace vc::app::panel {

class PanelBox final : public QWidget {
    Q_OBJECT
public:
    explicit PanelBox(QWidget* child, QWidget* parent = nullptr);

    QWidget* Child() const noexcept { return child_; }
    // No colour: transparent.
    void SetBackground(QColor colour);
    QColor Background() const noexcept { return background_; }
    // Border thickness per side (left, top, right, bottom) and its colour.
    void SetBorder(QColor colour, QMargins thickness);
    QColor BorderColour() const noexcept { return border_; }
    QMargins BorderThickness() const noexcept { return thickness_; }
    void SetPadding(QMargins padding);
    void SetOuterMargin(QMargins margin);
    QMargins OuterMargin() const noexcept { return margin_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyMargins();

    QWidget* child_;
    QVBoxLayout* layout_;
    QColor background_;
    QColor border_;
    QMargins thickness_;
    QMargins padding_;
    QMargins margin_;
};

}  // namespace vc::app::panel
