#include "App/Chart/IndicatorLegend.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Utf8.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorMap.h"

namespace vc::app::chart {

namespace {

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
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    bool ShowsText() const { return width() >= sizeHint().width(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (ShowsText()) QLabel::paintEvent(event);
    }
};

QString SwitchStyle(bool on) {
    const char* colour = on ? "#f2cc60" : "#7d8590";
    return QStringLiteral("QPushButton { padding: 2px 8px; font-size: 11px; font-weight: 700; background: transparent; "
                          "border: 1px solid %1; border-radius: 6px; color: %1; }")
        .arg(colour);
}

}  // namespace

IndicatorLegend::IndicatorLegend(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("indicatorLegend"));
    setStyleSheet(QStringLiteral("QLabel { color: #c9d1d9; background: transparent; }"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(8, 4, 8, 4);
    content->setSpacing(4);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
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
    titleCluster_->installEventFilter(this);
    arrow_->installEventFilter(this);
    name->installEventFilter(this);
    header->addWidget(titleCluster_, 0, Qt::AlignVCenter);
    add_ = SymbolButton(QStringLiteral("+"), QStringLiteral("Añadir un indicador"), 15);
    connect(add_, &QPushButton::clicked, this, [this] {
        if (QMenu* menu = OpenAddMenu()) menu->popup(add_->mapToGlobal(QPoint(0, add_->height())));
    });
    header->addWidget(add_);
    crossTrading_ = new QPushButton();
    crossTrading_->hide();
    connect(crossTrading_, &QPushButton::clicked, this, [this] { Q_EMIT CrossTradingToggleRequested(); });
    header->addWidget(crossTrading_, 0, Qt::AlignVCenter);
    autoZoom_ = new QPushButton(QStringLiteral("Auto"));
    connect(autoZoom_, &QPushButton::clicked, this, [this] { Q_EMIT AutoZoomToggleRequested(); });
    header->addWidget(autoZoom_, 0, Qt::AlignVCenter);
    // On a narrow chart only the caption gives way: the buttons keep their whole texts.
    for (QPushButton* button : {add_, crossTrading_, autoZoom_})
        button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
    header->addStretch(1);
    content->addLayout(header);

    rows_ = new QVBoxLayout();
    rows_->setSpacing(2);
    content->addLayout(rows_);
    strategyRows_ = new QVBoxLayout();
    strategyRows_->setSpacing(2);
    content->addLayout(strategyRows_);
    ShowAutoZoom(false);
    Rebuild();
}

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
    if (event->type() == QEvent::MouseButtonPress) {
        ToggleCollapsed();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void IndicatorLegend::Rebuild() {
    arrow_->setText(collapsed_ ? QStringLiteral("▸") : QStringLiteral("▾"));
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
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
            connect(eye, &QPushButton::clicked, this, [this, id, visible] { Q_EMIT VisibilityChanged(id, !visible); });
            layout->addWidget(eye);
            QString text = Q(instance.Key);
            if (const core::indicators::Indicator* indicator = catalog.Find(instance.Key))
                text = (Q(std::string(indicator->Title())) + u' ' + Q(indicator->Describe(instance.Settings))).trimmed();
            auto* label = new QLabel(text);
            label->setObjectName(QStringLiteral("legendLabel"));
            label->setMinimumWidth(120);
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
    adjustSize();
}

std::vector<QWidget*> IndicatorLegend::Rows() const {
    std::vector<QWidget*> rows;
    for (int i = 0; i < rows_->count(); ++i)
        if (QWidget* w = rows_->itemAt(i)->widget()) rows.push_back(w);
    return rows;
}

QMenu* IndicatorLegend::OpenAddMenu() {
    if (!catalog_) return nullptr;
    if (addMenu_) addMenu_->deleteLater();
    addMenu_ = new QMenu(this);
    for (const CatalogItem& item : catalog_()) {
        QAction* entry = addMenu_->addAction(Q(item.Title));
        entry->setEnabled(item.Addable);
        const QString key = Q(item.Key);
        connect(entry, &QAction::triggered, this, [this, key] { Q_EMIT AddRequested(key); });
    }
    return addMenu_;
}

void IndicatorLegend::ShowAutoZoom(bool on) {
    autoZoom_->setStyleSheet(SwitchStyle(on));
    autoZoom_->setToolTip(on ? QStringLiteral("Auto activo: las velas se ajustan al espacio del gráfico según aparecen nuevas. "
                                              "Arrastrar el gráfico lo desactiva")
                             : QStringLiteral("Auto apagado. Pulsa para que las velas se ajusten al espacio del gráfico"));
}

void IndicatorLegend::ShowCrossTrading(const QString& label, bool on) {
    crossTrading_->setVisible(!label.isEmpty());
    crossTrading_->setText(label);
    crossTrading_->setStyleSheet(SwitchStyle(on));
    crossTrading_->setToolTip(on ? QStringLiteral("Cross-trading activo: las órdenes van al micro. Pulsa para desactivarlo")
                                 : QStringLiteral("Cross-trading apagado: las órdenes van al mismo contrato. Pulsa para "
                                                  "activarlo"));
}

}  // namespace vc::app::chart
