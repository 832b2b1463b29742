/*
 * Lays out a column of tool buttons and turns clicks into signals that ask for a state instead of
 * setting it. Bind closes the loop: the chart receives the request, and its change signals call
 * the Highlight methods, which store the state and repaint. On each resize Arrange decides how
 * many buttons stay in the column and records that in shown_. FillMoreMenu and PaintMore treat the
 * buttons from that index on as the hidden ones, so all three depend on the order given by
 * Movable.
 */
#include "App/Chart/DrawingToolbar.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "App/Chart/FootprintChartControl.h"
#include "App/Widgets/OutlineIcon.h"
#include "Core/Drawings/DrawingKinds.h"

namespace vc::app::chart {

using core::drawings::DrawingKind;

namespace {

constexpr const char* HighlightedBackground = "#2d4a7a";
constexpr const char* IdleBackground = "#1c2128";

struct ToolIcon {
    DrawingKind Kind;
    const char* Path;
};

// The order here is the order in the column, top first, and so also decides which tools leave for
// the menu first: the lowest ones. Paths are drawn in a 20 × 20 box and should stay within it.
constexpr ToolIcon ToolIcons[] = {
    {DrawingKind::HorizontalRay, "M3,10 L17,10 M14,7 L17,10 L14,13 M3,7.5 A2.5,2.5 0 1 1 3,12.5 A2.5,2.5 0 1 1 3,7.5"},
    {DrawingKind::HorizontalLine, "M2,10 L18,10"},
    {DrawingKind::TrendLine, "M3,16 L17,4 M3,14 A2,2 0 1 1 3,18 A2,2 0 1 1 3,14 M17,2 A2,2 0 1 1 17,6 A2,2 0 1 1 17,2"},
    {DrawingKind::Rectangle, "M3,5 L17,5 L17,15 L3,15 Z"},
    {DrawingKind::FibRetracement, "M2,3 L18,3 M2,7.5 L18,7.5 M2,12 L18,12 M2,17 L18,17"},
    {DrawingKind::FibExtension,
     "M2,17 L18,17 M2,12 L13,12 M2,7 L18,7 M2,3 L18,3 M13,12 L13,17 M13,12 L10,15 M13,12 L16,15"},
    {DrawingKind::Long, "M6,4 L6,16 M6,4 L11,4 A3,3 0 0 1 11,10 L6,10 M6,10 L12,10 A3,3 0 0 1 12,16 L6,16"},
    {DrawingKind::Short, "M14,6.5 C14,3.5 6,3.5 6,7.5 C6,11.5 14,8.5 14,12.5 C14,16.5 6,16.5 6,13.5"},
};
constexpr const char* VolumeProfileIcon = "M3,3 L3,17 M3,5 L9,5 M3,8 L13,8 M3,11 L17,11 M3,14 L11,14 M3,17 L7,17";
constexpr const char* MeasureIcon =
    "M2.5,13.5 L13.5,2.5 L17.5,6.5 L6.5,17.5 Z M5.5,10.5 L7.5,12.5 M8.5,7.5 L10.5,9.5 M11.5,4.5 L13.5,6.5";
constexpr const char* UndoIcon = "M6,6 L3,9 L6,12 M3,9 L12,9 A5,5 0 0 1 12,19 L8,19";
constexpr const char* MoreIcon =
    "M8.5,4 A1.5,1.5 0 1 1 11.5,4 A1.5,1.5 0 1 1 8.5,4 M8.5,10 A1.5,1.5 0 1 1 11.5,10 A1.5,1.5 0 1 1 8.5,10 "
    "M8.5,16 A1.5,1.5 0 1 1 11.5,16 A1.5,1.5 0 1 1 8.5,16";

// The column's measures: its margins, the buttons' width and height (full and low) and the space
// between them, and the separator's height.
constexpr int Margin = 4;
// Arrange calculates with these values, so a change to the column's layout has to be reflected
// here.
constexpr int ButtonWidth = 36;
constexpr int FullHeight = 32;
constexpr int FullSpacing = 4;
constexpr int LowHeight = 26;
constexpr int LowSpacing = 2;
constexpr int SeparatorHeight = 5;

// A button showing its 20 × 20 icon unscaled in the middle.
class ToolButtonWidget final : public QPushButton {
public:
    explicit ToolButtonWidget(const char* path) : path_(QLatin1String(path)) {
        setFixedSize(ButtonWidth, FullHeight);
        // Without a focus policy, a click on a tool leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints the style sheet's background first; the icon goes on top of it.
        QPushButton::paintEvent(event);
        QPainter painter(this);
        // Follows the current height: a 36 × 32 button puts the icon at (8, 6), a low 36 × 26 one
        // at (8, 3).
        const QRectF box((width() - 20) / 2.0, (height() - 20) / 2.0, 20, 20);
        OutlineIcon::PaintStretched(painter, box, QRectF(0, 0, 20, 20), path_, QColor(0xc9, 0xd1, 0xd9), 1.5);
    }

private:
    QString path_;
};

}  // namespace

DrawingToolbar::DrawingToolbar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("drawingToolbar"));
    // The selector names this object, so the border and background do not spread to the child
    // widgets.
    setStyleSheet(QStringLiteral("#drawingToolbar { background: #14171c; border: none; border-right: 1px solid #2b3138; }"));
    // A short chart cuts the bar at the bottom rather than making the window taller.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    auto* column = column_ = new QVBoxLayout(this);
    // Keeps the layout from imposing a minimum size, so the bar can become shorter than its
    // buttons and Arrange gets to react.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(Margin, Margin, Margin, Margin);
    column->setSpacing(FullSpacing);
    // Appends at the current end of the column, so the order of the calls below is the order on
    // screen.
    const auto add = [&](const char* path, const QString& tooltip) {
        auto* button = new ToolButtonWidget(path);
        button->setToolTip(tooltip);
        Paint(button, false);
        column->addWidget(button);
        return button;
    };
    for (const ToolIcon& icon : ToolIcons) {
        const std::string_view label = core::drawings::DrawingKinds::Label(icon.Kind);
        // The length is passed along because a string_view need not end in a null character.
        QPushButton* button = add(icon.Path, QString::fromUtf8(label.data(), static_cast<int>(label.size())));
        tools_.emplace_back(button, icon.Kind);
        connect(button, &QPushButton::clicked, this, [this, kind = icon.Kind] {
            // Clicking the highlighted tool asks for no tool, any other click asks for that tool.
            // With TrendLine highlighted, TrendLine sends nullopt and Rectangle sends Rectangle.
            // highlighted_ itself changes only when Highlight is called.
            Q_EMIT ToolSelected(highlighted_ == kind ? std::nullopt : std::optional<DrawingKind>(kind));
        });
    }
    volumeProfile_ = add(VolumeProfileIcon,
                         QStringLiteral("Perfil de volumen: clic en la vela de inicio y clic en la de final"));
    connect(volumeProfile_, &QPushButton::clicked, this, [this] { Q_EMIT VolumeProfileSelected(!volumeProfileOn_); });
    measure_ = add(MeasureIcon,
                   QStringLiteral("Medir: arrastra sobre el gráfico para medir ticks (como el botón central del ratón)"));
    connect(measure_, &QPushButton::clicked, this, [this] { Q_EMIT MeasureSelected(!measureOn_); });
    // Added after the last movable button and before the separator, so it appears directly below
    // the tools that remain.
    more_ = add(MoreIcon, QStringLiteral("Más herramientas de dibujo"));
    more_->hide();
    moreMenu_ = new QMenu(this);
    // Filling the menu just before it opens means it matches the latest shown_ and highlights
    // without being kept up to date in between.
    connect(moreMenu_, &QMenu::aboutToShow, this, &DrawingToolbar::FillMoreMenu);
    connect(more_, &QPushButton::clicked, this,
            [this] { moreMenu_->popup(more_->mapToGlobal(QPoint(more_->width(), 0))); });
    auto* separator = new QWidget();
    separator->setFixedHeight(SeparatorHeight);
    auto* separatorLayout = new QVBoxLayout(separator);
    separatorLayout->setContentsMargins(0, 2, 0, 2);
    auto* line = new QFrame();
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #2b3138; border: none;"));
    separatorLayout->addWidget(line);
    column->addWidget(separator);
    undo_ = add(UndoIcon, QStringLiteral("Deshacer el último dibujo"));
    connect(undo_, &QPushButton::clicked, this, [this] { Q_EMIT UndoRequested(); });
    // Takes up the spare height, which keeps the buttons together at the top.
    column->addStretch(1);
}

// The property is the record that IsHighlighted reads back; the style sheet only gives the colour.
// Both change here together, so buttons should not be restyled elsewhere.
void DrawingToolbar::Paint(QPushButton* button, bool highlighted) {
    button->setProperty("highlighted", highlighted);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 4px; padding: 0; }")
                              .arg(QLatin1String(highlighted ? HighlightedBackground : IdleBackground)));
}

// A button that was never painted has no such property, and the invalid variant converts to false.
bool DrawingToolbar::IsHighlighted(const QPushButton* button) { return button->property("highlighted").toBool(); }

// Must list the buttons in column order, since Arrange hides everything from an index onwards. A
// new tool button left out here would be missing from the height calculation and could not move to
// the menu.
std::vector<QPushButton*> DrawingToolbar::Movable() const {
    std::vector<QPushButton*> buttons;
    for (const auto& [button, kind] : tools_) buttons.push_back(button);
    buttons.push_back(volumeProfile_);
    buttons.push_back(measure_);
    return buttons;
}

void DrawingToolbar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    Arrange();
}

// Tries full buttons, then low ones, then low ones with a menu. With the 10 movable buttons, full
// size needs 11 × 32 + 11 × 4 = 396 and low size 11 × 26 + 11 × 2 = 308. As room is the height
// less 13, full buttons fit from a height of 409 and low ones from 321.
void DrawingToolbar::Arrange() {
    const std::vector<QPushButton*> movable = Movable();
    const int count = static_cast<int>(movable.size());
    const int room = height() - 2 * Margin - SeparatorHeight;
    // n buttons above the separator and undo below it.
    const auto needs = [](int n, int button, int spacing) { return (n + 1) * button + (n + 1) * spacing; };
    int buttonHeight = FullHeight;
    int spacing = FullSpacing;
    int shown = count;
    if (needs(count, FullHeight, FullSpacing) > room) {
        buttonHeight = LowHeight;
        spacing = LowSpacing;
        // At a height of 300 the room is 287. Eight tools plus the more button need 10 × 28 = 280
        // and fit, a ninth tool would need 308, so shown ends at 8 and two tools go to the menu.
        // In a very short bar it stays 0 and only the more button is left above undo.
        if (needs(count, LowHeight, LowSpacing) > room) {
            // The more button takes the place of one more.
            shown = 0;
            while (shown + 1 < count && needs(shown + 2, LowHeight, LowSpacing) <= room) ++shown;
        }
    }
    column_->setSpacing(spacing);
    for (QPushButton* button : movable) button->setFixedSize(ButtonWidth, buttonHeight);
    more_->setFixedSize(ButtonWidth, buttonHeight);
    undo_->setFixedSize(ButtonWidth, buttonHeight);
    // Has to be stored before PaintMore, which looks for highlighted buttons from this index on.
    shown_ = shown;
    for (int i = 0; i < count; ++i) movable[static_cast<std::size_t>(i)]->setVisible(i < shown);
    more_->setVisible(shown < count);
    PaintMore();
}

void DrawingToolbar::FillMoreMenu() {
    moreMenu_->clear();
    const std::vector<QPushButton*> movable = Movable();
    for (std::size_t i = static_cast<std::size_t>(shown_); i < movable.size(); ++i) {
        QPushButton* button = movable[i];
        QString text = button->toolTip();
        // The tooltips of these two are whole instructions, so the menu uses short names for them.
        if (button == volumeProfile_) text = QStringLiteral("Perfil de volumen");
        if (button == measure_) text = QStringLiteral("Medir");
        QAction* action = moreMenu_->addAction(text);
        action->setCheckable(true);
        action->setChecked(IsHighlighted(button));
        // Clicks the hidden button, which works while it is invisible, so the menu follows the
        // same toggle logic as the column.
        connect(action, &QAction::triggered, button, [button] { button->click(); });
    }
}

// Until the first Arrange, shown_ is 1024, beyond the end of the list, so no button counts as
// hidden and the more button stays idle.
void DrawingToolbar::PaintMore() {
    const std::vector<QPushButton*> movable = Movable();
    bool inUse = false;
    for (std::size_t i = static_cast<std::size_t>(shown_); i < movable.size(); ++i)
        inUse = inUse || IsHighlighted(movable[i]);
    Paint(more_, inUse);
}

QPushButton* DrawingToolbar::ToolButton(DrawingKind kind) const {
    for (const auto& [button, k] : tools_)
        if (k == kind) return button;
    return nullptr;
}

// An empty kind equals none of the buttons' kinds and so clears them all. PaintMore runs last
// because it reads what Paint has just recorded. No signal is emitted, so a change reported by the
// chart does not bounce back to it.
void DrawingToolbar::Highlight(std::optional<DrawingKind> kind) {
    highlighted_ = kind;
    for (const auto& [button, k] : tools_) Paint(button, kind == k);
    PaintMore();
}

// The stored flag is what the next click negates, so it has to follow the chart's real state.
void DrawingToolbar::HighlightVolumeProfile(bool on) {
    volumeProfileOn_ = on;
    Paint(volumeProfile_, on);
    PaintMore();
}

void DrawingToolbar::HighlightMeasure(bool on) {
    measureOn_ = on;
    Paint(measure_, on);
    PaintMore();
}

// The chart must not be null. Its signals report later changes only, so the present state is
// fetched once at the end. Call this once per chart: a second call would connect everything twice
// and each click would be handled twice.
void DrawingToolbar::Bind(FootprintChartControl* chart) {
    connect(this, &DrawingToolbar::ToolSelected, chart, &FootprintChartControl::SetTool);
    connect(this, &DrawingToolbar::UndoRequested, chart, &FootprintChartControl::UndoLastDrawing);
    connect(this, &DrawingToolbar::VolumeProfileSelected, chart, &FootprintChartControl::SetVolumeProfileTool);
    connect(this, &DrawingToolbar::MeasureSelected, chart, &FootprintChartControl::SetMeasureTool);
    connect(chart, &FootprintChartControl::ToolChanged, this, &DrawingToolbar::Highlight);
    connect(chart, &FootprintChartControl::VolumeProfileToolChanged, this, &DrawingToolbar::HighlightVolumeProfile);
    connect(chart, &FootprintChartControl::MeasureToolChanged, this, &DrawingToolbar::HighlightMeasure);
    Highlight(chart->Tool());
    HighlightVolumeProfile(chart->VolumeProfileTool());
    HighlightMeasure(chart->MeasureTool());
}

}  // namespace vc::app::chart
