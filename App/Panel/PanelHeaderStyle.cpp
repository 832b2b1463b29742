/*
 * Applies the shared header look through PanelBox borders and widget palettes. The widgets come
 * back without a parent, so the caller has to place them in a layout or another widget.
 */
#include "App/Panel/PanelHeaderStyle.h"

#include <QLabel>

#include "App/Widgets/FlowLayout.h"
#include "App/Panel/PanelBox.h"

namespace vc::app::panel {

PanelBox* PanelHeaderStyle::Bar(QWidget* content) {
    auto* bar = new PanelBox(content);
    bar->SetBackground(Fill());
    bar->SetBorder(Line(), QMargins(0, 0, 0, 1));
    return bar;
}

QLabel* PanelHeaderStyle::Title(const QString& text, Qt::Alignment horizontal) {
    auto* title = new QLabel(text);
    QFont font = title->font();
    font.setWeight(QFont::Bold);
    title->setFont(font);
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(p);
    title->setContentsMargins(6, 4, 6, 4);
    // setAlignment replaces both directions, so vertical centring has to be added to the
    // horizontal choice.
    title->setAlignment(horizontal | Qt::AlignVCenter);
    return title;
}

QWidget* PanelHeaderStyle::TabStrip() {
    auto* strip = new QWidget;
    // A plain child widget does not paint its palette's window colour unless this is on; without
    // it the fill set below would not show.
    strip->setAutoFillBackground(true);
    QPalette p = strip->palette();
    p.setColor(QPalette::Window, Fill());
    strip->setPalette(p);
    auto* flow = new FlowLayout(strip, 0, 0);
    flow->setContentsMargins(0, 0, 0, 0);
    return strip;
}

PanelBox* PanelHeaderStyle::BelowTabStrip(QWidget* content) {
    auto* box = new PanelBox(content);
    box->SetBorder(Line(), QMargins(0, 1, 0, 0));
    return box;
}

}  // namespace vc::app::panel
