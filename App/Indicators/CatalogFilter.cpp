/*
 * Matches catalogue cards against a search text by folding both sides the same way and looking for
 * each term as a substring. Flags come back by position, so the caller must keep its cards in the
 * order given to the constructor.
 */
#include "App/Indicators/CatalogFilter.h"

#include "App/Utf8.h"

namespace vc::app::indicators {

CatalogFilter::CatalogFilter(std::span<const CatalogEntry> entries) {
    texts_.reserve(entries.size());
    for (const CatalogEntry& e : entries)
        texts_.push_back(WithoutAccents(Q(e.Title) + u' ' + Q(e.Key) + u' ' + Q(e.Category) + u' ' + Q(e.Detail)));
}

QString CatalogFilter::WithoutAccents(const QString& text) {
    // Decomposition splits "ó" into "o" plus a combining accent, which the loop then drops:
    // "móvil" becomes "movil".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) kept.append(c);
    return kept.normalized(QString::NormalizationForm_C);
}

QStringList CatalogFilter::Terms(const QString& search) {
    QStringList terms;
    for (const QString& piece : WithoutAccents(search).split(u' ', Qt::SkipEmptyParts)) {
        const QString term = piece.trimmed();
        if (!term.isEmpty()) terms.append(term);
    }
    return terms;
}

int CatalogFilter::Apply(const QString& search, std::vector<bool>& visible) const {
    const QStringList terms = Terms(search);
    // Every entry starts visible, so a blank search shows them all; the first missing term hides
    // an entry.
    visible.assign(texts_.size(), true);
    int count = 0;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        for (const QString& term : terms)
            if (!texts_[i].contains(term, Qt::CaseInsensitive)) {
                visible[i] = false;
                break;
            }
        if (visible[i]) ++count;
    }
    return count;
}

}  // namespace vc::app::indicators
