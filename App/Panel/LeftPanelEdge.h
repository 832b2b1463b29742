#pragma once
// The two controls beside the left panel: the transparent strip that resizes it (a drag sets the
// width, a double click shows or hides the panel) and the small tab that shows or hides it.

#include <functional>

#include <QLabel>
#include <QWidget>

namespace vc::app::panel {

class LeftPanelHandle final : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 5;

    // `onDrag` gets the pointer's x in the window's content; `onToggle` runs on a double click.
    LeftPanelHandle(std::function<void(int)> onDrag, std::function<void()> onToggle, QWidget* parent = nullptr);

    bool Dragging() const noexcept { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void(int)> onDrag_;
    std::function<void()> onToggle_;
    bool dragging_ = false;
};

class LeftPanelTab final : public QLabel {
    Q_OBJECT
public:
    explicit LeftPanelTab(std::function<void()> onClick, QWidget* parent = nullptr);

    // "‹" and "Ocultar…" while the panel shows, "›" and "Mostrar…" while it is hidden.
    void ShowPanelState(bool panelVisible);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetGlyphColour(const QColor& colour);

    std::function<void()> onClick_;
};

}  // namespace vc::app::panel
