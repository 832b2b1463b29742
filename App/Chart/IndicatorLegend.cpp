/*
 * Builds and lays out the box that lists a chart's active indicators under a header that folds it.
 * The header widgets are created once, while the indicator rows are thrown away and recreated by
 * each Rebuild. Header layout depends on the room left by the chart, the folded state and the
 * cross-trading label, so a change to one of these runs ArrangeHeader again. Clicks on the row
 * buttons and switches only emit signals: the host changes the state, then passes it back through
 * SetActive and Rebuild or the Show methods. Folding is the one state the legend changes itself.
 */
#include "App/Chart/IndicatorLegend.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Utf8.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorMap.h"
#include "Core/Rendering/FootprintLayout.h"

namespace vc::app::chart {

namespace {

// A fontSize of 0 adds no font-size rule, so the button keeps the inherited size.
QPushButton* SymbolButton(const QString& symbol, const QString& tooltip, int fontSize = 0) {
    auto* button = new QPushButton(symbol);
    button->setToolTip(tooltip);
    button->setMinimumWidth(22);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 4px; background: transparent; border: none; color: #c9d1d9;%1 }")
                              .arg(fontSize > 0 ? QStringLiteral(" font-size: %1px;").arg(fontSize) : QString()));
    return button;
}

// A caption that gives way first when its row is narrow: it shows its text whole or not at all.
class GivingWayLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // A least width of zero lets the layout squeeze the caption down to nothing before anything
    // else in the row has to shrink.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    bool ShowsText() const { return width() >= sizeHint().width(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (ShowsText()) QLabel::paintEvent(event);
    }
};

// Border and text share one colour because arg() replaces both %1 markers at once.
QString SwitchStyle(bool on) {
    const char* colour = on ? "#f2cc60" : "#7d8590";
    return QStringLiteral("QPushButton { padding: 2px 8px; font-size: 11px; font-weight: 700; background: transparent; "
                          "border: 1px solid %1; border-radius: 6px; color: %1; }")
        .arg(colour);
}

// Lays out one legend in its holder: as wide as the holder lets it be up to its wish, as tall as
// its rows take whatever the holder's height (what lies past the holder is cut off), and asks of
// the holder no more than the legend's least size.
class LegendPlace final : public QLayout {
public:
    explicit LegendPlace(QWidget* holder) : QLayout(holder) {}
    // The layout owns the item, not the widget in it; the widget belongs to the holder as its Qt
    // parent.
    ~LegendPlace() override { delete item_; }

    // There is room for a single item, so adding another drops the previous one.
    void addItem(QLayoutItem* item) override {
        delete item_;
        item_ = item;
    }
    int count() const override { return item_ ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? item_ : nullptr; }
    // Ownership of the item passes to the caller, and the layout is left empty.
    QLayoutItem* takeAt(int index) override {
        if (index != 0) return nullptr;
        return std::exchange(item_, nullptr);
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    QSize sizeHint() const override { return WithMargins(item_ ? item_->sizeHint() : QSize()); }
    QSize minimumSize() const override { return WithMargins(item_ ? item_->minimumSize() : QSize()); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        if (!item_ || !item_->widget()) return;
        const QRect inside = rect.marginsRemoved(contentsMargins());
        const QSize wish = item_->sizeHint();
        // The wished width is held between the item's minimum and the room inside. With wish 300
        // and minimum 120, 200 px inside gives 200, while 80 px inside gives 120 and the excess is
        // cut off. Raising the upper bound to the minimum keeps the clamp's bounds in order.
        const int width = std::clamp(wish.width(), item_->minimumSize().width(), std::max(inside.width(), item_->minimumSize().width()));
        item_->widget()->setGeometry(QRect(inside.topLeft(), QSize(std::min(width, item_->maximumSize().width()), wish.height())));
    }

private:
    QLayoutItem* item_ = nullptr;

    // An invalid size means there is no item; it stays invalid instead of turning into a size made
    // of margins.
    QSize WithMargins(QSize size) const {
        const QMargins m = contentsMargins();
        return size.isValid() ? size + QSize(m.left() + m.right(), m.top() + m.bottom()) : QSize();
    }
};

}  // namespace

// Adding the legend to the layout makes the holder its parent, so the holder deletes it. The
// holder itself is returned without a parent, for the caller to place.
QWidget* IndicatorLegend::MakeHolder(int margin) {
    auto* holder = new QWidget();
    auto* place = new LegendPlace(holder);
    place->setContentsMargins(margin, 24, margin, 8);
    place->addWidget(this);
    holder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return holder;
}

IndicatorLegend::IndicatorLegend(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("indicatorLegend"));
    setStyleSheet(QStringLiteral("QLabel { color: #c9d1d9; background: transparent; }"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(8, 4, 8, 4);
    content->setSpacing(4);

    auto* header = header_ = new QVBoxLayout();
    header->setSpacing(4);
    // Each line starts with just a stretch, which keeps its items to the left. ArrangeHeader
    // inserts before it, and a count of 1 means an empty line.
    for (QHBoxLayout*& line : headerLines_) {
        line = new QHBoxLayout();
        line->setSpacing(10);
        line->addStretch(1);
        header->addLayout(line);
    }
    titleCluster_ = new QWidget();
    titleCluster_->setCursor(Qt::PointingHandCursor);
    auto* title = new QHBoxLayout(titleCluster_);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(0);
    arrow_ = new QLabel(QStringLiteral("▸"));
    arrow_->setStyleSheet(QStringLiteral("color: #808080; margin-right: 6px;"));
    title->addWidget(arrow_);
    auto* name = new GivingWayLabel(QStringLiteral("Indicadores"));
    caption_ = name;
    name->setObjectName(QStringLiteral("legendCaption"));
    name->setStyleSheet(QStringLiteral("color: #808080;"));
    titleCluster_->setToolTip(QStringLiteral("Indicadores"));
    title->addWidget(name);
    // A press on the arrow or the name reaches that label first, so all three are watched. The
    // filter consumes the press, so one click does not toggle a second time through the cluster.
    titleCluster_->installEventFilter(this);
    arrow_->installEventFilter(this);
    name->installEventFilter(this);
    add_ = SymbolButton(QStringLiteral("+"), QStringLiteral("Añadir un indicador"), 15);
    connect(add_, &QPushButton::clicked, this, [this] {
        // Without a catalogue source there is no menu, and the click does nothing.
        if (QMenu* menu = OpenAddMenu()) menu->popup(add_->mapToGlobal(QPoint(0, add_->height())));
    });
    crossTrading_ = new QPushButton();
    crossTrading_->hide();
    connect(crossTrading_, &QPushButton::clicked, this, [this] { Q_EMIT CrossTradingToggleRequested(); });
    autoZoom_ = new QPushButton(QStringLiteral("Auto"));
    connect(autoZoom_, &QPushButton::clicked, this, [this] { Q_EMIT AutoZoomToggleRequested(); });
    // On a narrow chart the caption gives way, then the buttons wrap: they keep their whole texts.
    for (QPushButton* button : {add_, crossTrading_, autoZoom_})
        button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
    content->addLayout(header);

    rows_ = new QVBoxLayout();
    rows_->setSpacing(2);
    content->addLayout(rows_);
    strategyRows_ = new QVBoxLayout();
    strategyRows_->setSpacing(2);
    content->addLayout(strategyRows_);
    ShowAutoZoom(false);
    ArrangeHeader();
    Rebuild();
}

// May be called again for another chart: the filter moves over from the former one. The room is
// set at once, since no resize event need follow.
void IndicatorLegend::KeepInsidePlotOf(QWidget* chart, int margin) {
    if (plotOf_) plotOf_->removeEventFilter(this);
    plotOf_ = chart;
    margin_ = margin;
    chart->installEventFilter(this);
    SetRoom(chart->width() - static_cast<int>(core::rendering::FootprintLayout::AxisWidth) - 2 * margin);
}

void IndicatorLegend::SetRoom(int room) {
    // A room of 0 stands for no limit, so a chart narrower than its axis and margins must give 1
    // instead.
    room = std::max(room, 1);
    if (room == room_) return;
    room_ = room;
    ArrangeHeader();
}

// The cluster's least width counts the caption as zero. The 10 is the spacing of the header lines
// and must change with it. An arrow of 14 px, an add button of 22 and an Auto button of 44 need 14
// + 32 + 54 = 100.
int IndicatorLegend::HeaderOnOneLine() const {
    int header = titleCluster_->minimumSizeHint().width();
    for (const QPushButton* button : {add_, crossTrading_, autoZoom_})
        if (Wanted(button)) header += 10 + button->sizeHint().width();
    return header;
}

// Folded, there are no indicator rows to measure, but the strategies' rows still count.
int IndicatorLegend::OneLineWidth() const {
    const QMargins m = layout()->contentsMargins();
    const int rows = std::max(rows_->minimumSize().width(), strategyRows_->minimumSize().width());
    return m.left() + std::max(HeaderOnOneLine(), rows) + m.right();
}

// A new line is only begun for a wanted item, so no line is counted for a hidden switch alone.
int IndicatorLegend::HeaderLines() const {
    return static_cast<int>(std::count_if(headerLines_.begin(), headerLines_.end(),
                                          [](const QHBoxLayout* line) { return line->count() > 1; }));
}

void IndicatorLegend::ArrangeHeader() {
    const std::array<QWidget*, 4> items{titleCluster_, add_, crossTrading_, autoZoom_};
    // Each item may sit in any line from the previous pass, so all are taken out of all lines
    // before being placed again.
    for (QHBoxLayout* line : headerLines_)
        for (QWidget* item : items) line->removeWidget(item);
    const QMargins m = layout()->contentsMargins();
    const int room = room_ > 0 ? room_ - m.left() - m.right() : std::numeric_limits<int>::max();
    // On one line while it fits with the caption left out; else line after line, the title
    // cluster first, with its caption where that fits beside the add button, else its arrow alone.
    // Collapsed, the legend keeps to one row: the buttons of the further lines show once it is
    // unfolded.
    const bool oneLine = HeaderOnOneLine() <= room;
    const bool caption =
        oneLine || (!collapsed_ && titleCluster_->sizeHint().width() + 10 + add_->sizeHint().width() <= room);
    // On one line the cluster may grow freely and the caption decides by its own width whether to
    // paint. Otherwise the cap at the least width forces it out.
    titleCluster_->setMaximumWidth(caption ? QWIDGETSIZE_MAX : titleCluster_->minimumSizeHint().width());
    int line = 0, x = 0;
    for (QWidget* item : items) {
        const int width = item == titleCluster_ ? (caption && !oneLine ? titleCluster_->sizeHint().width()
                                                                       : titleCluster_->minimumSizeHint().width())
                                                : item->sizeHint().width();
        const bool wanted = Wanted(item);
        // With room 100, an arrow of 14 and buttons of 22, 60 and 44, the first line ends at 14 +
        // 10 + 22 = 46. The 60 would reach 116 and opens a second line, then the 44 would reach
        // 114 and opens a third. The x > 0 test keeps an item wider than the room from leaving an
        // empty line.
        if (!oneLine && x > 0 && wanted && x + 10 + width > room && line + 1 < static_cast<int>(headerLines_.size())) {
            ++line;
            x = 0;
        }
        QHBoxLayout* into = headerLines_[static_cast<std::size_t>(line)];
        into->insertWidget(into->count() - 1, item, 0, item == add_ ? Qt::Alignment() : Qt::AlignVCenter);
        item->setVisible(wanted && (line == 0 || !collapsed_));
        // Unwanted items are inserted as well but take no width, so showing one later only needs
        // another pass.
        if (wanted) x += (x > 0 ? 10 : 0) + width;
    }
    // The cap never falls below the least width, so a very small room does not squeeze the
    // buttons.
    setMaximumWidth(room_ > 0 ? std::max(room_, minimumSizeHint().width()) : QWIDGETSIZE_MAX);
}

// Only the height is reduced; the width still covers the header and the rows. Taking the smaller
// of the two heights means this never asks for more than the frame would.
QSize IndicatorLegend::minimumSizeHint() const {
    QSize least = QFrame::minimumSizeHint();
    const QMargins m = layout()->contentsMargins();
    least.setHeight(std::min(least.height(), m.top() + header_->minimumSize().height() + m.bottom()));
    return least;
}

// Decided by the label, not by visibility, because folding also hides buttons that are wanted and
// must still be measured.
bool IndicatorLegend::Wanted(const QWidget* item) const { return item != crossTrading_ || !crossTrading_->text().isEmpty(); }

// The cast holds because the constructor always stores a GivingWayLabel in caption_.
bool IndicatorLegend::CaptionShown() const { return static_cast<const GivingWayLabel*>(caption_)->ShowsText(); }

void IndicatorLegend::paintEvent(QPaintEvent*) {
    // The translucent dark box "#cc14171c" with rounded corners; opaque while its rows show, so
    // that the chart's cells and labels under them do not show through their texts.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x14, 0x17, 0x1c, collapsed_ ? 0xcc : 0xff));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

void IndicatorLegend::ToggleCollapsed() {
    collapsed_ = !collapsed_;
    Rebuild();
}

bool IndicatorLegend::eventFilter(QObject* watched, QEvent* event) {
    // Tested before the mouse press, so that clicks on the chart never fold the legend. Returning
    // false lets the chart handle its own events as usual.
    if (watched == plotOf_) {
        if (event->type() == QEvent::Resize)
            SetRoom(plotOf_->width() - static_cast<int>(core::rendering::FootprintLayout::AxisWidth) - 2 * margin_);
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        ToggleCollapsed();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Folding removes the rows instead of hiding them, so unfolding always creates them from the
// current list. The strategies' rows are left alone.
void IndicatorLegend::Rebuild() {
    arrow_->setText(collapsed_ ? QStringLiteral("▸") : QStringLiteral("▾"));
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Rebuild may run while the host answers a click on a button in this very row, so the
            // widget is deleted later, once control is back in the event loop. Hiding it keeps it
            // from showing until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (!collapsed_) {
        const auto& catalog = *core::indicators::IndicatorCatalog::All();
        for (const auto& instance : active_.Items()) {
            const QString id = Q(instance.Id());
            auto* row = new QWidget();
            row->setObjectName(QStringLiteral("legendRow"));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            const bool visible = instance.Visible;
            auto* eye = SymbolButton(visible ? QStringLiteral("◉") : QStringLiteral("○"),
                                     visible ? QStringLiteral("Ocultar") : QStringLiteral("Mostrar"));
            eye->setObjectName(QStringLiteral("legendVisibility"));
            // The click asks for the opposite of the state captured here, so the host must rebuild
            // after a change for the next click to ask for the reverse.
            connect(eye, &QPushButton::clicked, this, [this, id, visible] { Q_EMIT VisibilityChanged(id, !visible); });
            layout->addWidget(eye);
            // The key stands in when the catalogue does not know the indicator. Trimming removes
            // the trailing space left by an empty description.
            QString text = Q(instance.Key);
            if (const core::indicators::Indicator* indicator = catalog.Find(instance.Key))
                text = (Q(std::string(indicator->Title())) + u' ' + Q(indicator->Describe(instance.Settings))).trimmed();
            auto* label = new QLabel(text);
            label->setObjectName(QStringLiteral("legendLabel"));
            label->setMinimumWidth(120);
            // Only the label fades for a hidden indicator; its buttons keep full strength because
            // they still work.
            auto* opacity = new QGraphicsOpacityEffect(label);
            opacity->setOpacity(visible ? 1.0 : 0.5);
            label->setGraphicsEffect(opacity);
            layout->addWidget(label, 1, Qt::AlignVCenter);  // the buttons of all rows line up
            auto* settings = SymbolButton(QStringLiteral("⚙"), QStringLiteral("Ajustes"));
            connect(settings, &QPushButton::clicked, this, [this, id] { Q_EMIT SettingsRequested(id); });
            layout->addWidget(settings);
            auto* remove = SymbolButton(QStringLiteral("✕"), QStringLiteral("Quitar"));
            connect(remove, &QPushButton::clicked, this, [this, id] { Q_EMIT RemoveRequested(id); });
            layout->addWidget(remove);
            rows_->addWidget(row);
        }
    }
    // The folded state decides which header lines and caption show, so the header is arranged
    // before the box takes its new size.
    ArrangeHeader();
    adjustSize();
}

// Empty while the legend is folded, and the strategies' rows are not included.
std::vector<QWidget*> IndicatorLegend::Rows() const {
    std::vector<QWidget*> rows;
    for (int i = 0; i < rows_->count(); ++i)
        if (QWidget* w = rows_->itemAt(i)->widget()) rows.push_back(w);
    return rows;
}

// Built afresh on each call, so that titles and the enabled state follow the source. The menu is
// returned without being shown and belongs to the legend; the next call discards it, so callers
// should not keep the pointer.
QMenu* IndicatorLegend::OpenAddMenu() {
    if (!catalog_) return nullptr;
    if (addMenu_) addMenu_->deleteLater();
    addMenu_ = new QMenu(this);
    for (const CatalogItem& item : catalog_()) {
        QAction* entry = addMenu_->addAction(Q(item.Title));
        // An entry that cannot be added stays listed but disabled, so it never emits AddRequested.
        entry->setEnabled(item.Addable);
        const QString key = Q(item.Key);
        connect(entry, &QAction::triggered, this, [this, key] { Q_EMIT AddRequested(key); });
    }
    return addMenu_;
}

// Only shows the state given; clicking the button does not change it until the host calls this
// again.
void IndicatorLegend::ShowAutoZoom(bool on) {
    autoZoom_->setStyleSheet(SwitchStyle(on));
    autoZoom_->setToolTip(on ? QStringLiteral("Auto activo: las velas se ajustan al espacio del gráfico según aparecen nuevas. "
                                              "Arrastrar el gráfico lo desactiva")
                             : QStringLiteral("Auto apagado. Pulsa para que las velas se ajusten al espacio del gráfico"));
}

void IndicatorLegend::ShowCrossTrading(const QString& label, bool on) {
    crossTrading_->setText(label);
    // Must come after the text is set, since Wanted reads the label to decide whether the switch
    // takes part in the header.
    ArrangeHeader();
    crossTrading_->setStyleSheet(SwitchStyle(on));
    crossTrading_->setToolTip(on ? QStringLiteral("Cross-trading activo: las órdenes van al micro. Pulsa para desactivarlo")
                                 : QStringLiteral("Cross-trading apagado: las órdenes van al mismo contrato. Pulsa para "
                                                  "activarlo"));
}

}  // namespace vc::app::chart
