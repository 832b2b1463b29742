#pragma once
// The indicator catalogue: one card per indicator with its category, description, settings and
// count on the chart, an add button, and a search box that filters the cards. Modal; everything
// added is applied (and saved) by the add callback at once. UI thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "App/Indicators/CatalogEntry.h"
#include "App/Indicators/CatalogFilter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vc::core::indicators {
class ActiveIndicators;
}

namespace vc::app::indicators {

class IndicatorCatalogDialog final : public QDialog {
    Q_OBJECT
public:
    // Adds one instance of the key to the chart and returns the key's new count there.
    using AddCallback = std::function<int(const std::string& key)>;

    static constexpr const char* NoMatchText = "Ningún indicador coincide con la búsqueda.";

    // Every catalogue indicator, in catalogue order, with its count in the list.
    static std::vector<CatalogEntry> EntriesFor(const core::indicators::ActiveIndicators& list);

    IndicatorCatalogDialog(std::vector<CatalogEntry> entries, AddCallback add, QWidget* parent);
    ~IndicatorCatalogDialog() override;

    void Filter(const QString& search);

    // For tests and the window: the search box, each card (display order) and its add button.
    QLineEdit* SearchBox() const noexcept { return search_; }
    QLabel* NoMatch() const noexcept { return noMatch_; }
    struct Card {
        CatalogEntry Entry;
        QWidget* Box = nullptr;
        QPushButton* Add = nullptr;
        QLabel* CountText = nullptr;
        int Count = 0;
    };
    const std::vector<Card>& Cards() const noexcept { return cards_; }
    const Card* CardOf(const std::string& key) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildCard(Card& card);
    void Refresh(Card& card);

    AddCallback add_;
    std::vector<Card> cards_;
    std::unique_ptr<CatalogFilter> filter_;
    std::vector<bool> visible_;
    QLineEdit* search_ = nullptr;
    QLabel* noMatch_ = nullptr;
};

}  // namespace vc::app::indicators
