#pragma once
// Where each control of a chart window lies, to tell whether something the program showed by itself
// moved any of them. Left out: the notice line and the regime badge (they show what they are
// told), the lower-timeframe inset (it follows the candles) and the lists of the left panel (rows
// come and go with their data; the panel itself counts).

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Gamma/GammaRegimeBadge.h"
#include "App/Panel/LeftPanel.h"
#include "App/Window/ChartWindow.h"

namespace vc::test {

using WidgetPlaces = std::map<const QWidget*, std::pair<QRect, QString>>;

inline WidgetPlaces PlacesOf(const app::ChartWindow* window) {
    WidgetPlaces places;
    const QWidget* notice = window->findChild<QLabel*>(QStringLiteral("notice"));
    const QWidget* inset = window->LowerTimeframe();
    const QWidget* left = window->LeftPanel();
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w == notice || w == window->RegimeBadge() || w == inset) continue;
        if ((inset && inset->isAncestorOf(w)) || (left && left->isAncestorOf(w))) continue;
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        const auto* label = qobject_cast<const QLabel*>(w);
        const QString text = button ? button->text() : label ? label->text() : w->objectName();
        places[w] = {QRect(w->mapTo(window, QPoint(0, 0)), w->size()),
                     QString::fromLatin1(w->metaObject()->className()) + u' ' + text};
    }
    return places;
}

// Each control that moved, came or went between the two.
inline std::vector<std::string> Moved(const WidgetPlaces& before, const WidgetPlaces& now) {
    const auto rect = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    };
    std::vector<std::string> moved;
    for (const auto& [widget, place] : before) {
        const auto found = now.find(widget);
        if (found == now.end()) moved.push_back(place.second.toStdString() + " no longer shown");
        else if (found->second.first != place.first)
            moved.push_back(place.second.toStdString() + " " + rect(place.first) + " → " + rect(found->second.first));
    }
    for (const auto& [widget, place] : now)
        if (!before.count(widget)) moved.push_back(place.second.toStdString() + " shown at " + rect(place.first));
    return moved;
}

// The places once the window's layout has settled: the same over a few turns of the event loop
// (a bounded wait).
inline WidgetPlaces SettledPlacesOf(const app::ChartWindow* window) {
    WidgetPlaces places = PlacesOf(window);
    for (int same = 0, turns = 0; same < 3 && turns < 200; ++turns) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        WidgetPlaces now = PlacesOf(window);
        same = Moved(places, now).empty() ? same + 1 : 0;
        places = std::move(now);
    }
    return places;
}

}  // namespace vc::test
