#pragma once
// The catalogue's search: every space-separated term of the search text must occur, ignoring
// accents and letter case, in a card's title, key, category and description. The cards' texts are
// prepared once, so a keystroke only folds the search text and scans. UI thread.

#include <span>
#include <vector>

#include <QString>
#include <QStringList>

#include "App/Indicators/CatalogEntry.h"

namespace vc::app::indicators {

class CatalogFilter {
public:
    explicit CatalogFilter(std::span<const CatalogEntry> entries);

    // Canonical decomposition, non-spacing marks dropped, composed again.
    static QString WithoutAccents(const QString& text);
    // The accent-free terms of a search text; empty terms dropped.
    static QStringList Terms(const QString& search);

    // Fills `visible` with one flag per entry, in the entries' order; returns how many are visible.
    int Apply(const QString& search, std::vector<bool>& visible) const;

private:
    std::vector<QString> texts_;
};

}  // namespace vc::app::indicators
