/*
 * Shows the available indicators as searchable cards and adds them to the chart through a
 * callback. EntriesFor gathers the data, and the constructor sorts it, builds the cards and then
 * the filter over the same order. A click on a card's button runs the callback and stores the
 * count it returns, from which Refresh redraws the card's button and count. Typing in the search
 * box only shows or hides existing cards.
 */
#include "App/Indicators/IndicatorCatalogDialog.h"

#include <algorithm>

#include <QCollator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Indicators/IndicatorDescriptions.h"
#include "App/Utf8.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorMap.h"
#include "Core/Indicators/Framework/SettingsReflection.h"

namespace vc::app::indicators {

namespace {

constexpr const char* CatalogIcon = "M2,13.5 H14 M3,10.5 L6.5,6.5 L9,9 L13,3.5";
constexpr const char* AddIcon = "M8,3 V13 M3,8 H13";
constexpr const char* MainText = "#e6edf3";
constexpr const char* SecondaryText = "#8b95a5";

QLabel* Text(const QString& text, const QString& style, bool wrap = false) {
    auto* label = new QLabel(text);
    label->setStyleSheet(style);
    label->setWordWrap(wrap);
    return label;
}

}  // namespace

// Combines three sources for each indicator: the catalogue for key and title, the description
// tables for category and detail, and the list for the count. The count is a snapshot taken now;
// later additions reach only the card.
std::vector<CatalogEntry> IndicatorCatalogDialog::EntriesFor(const core::indicators::ActiveIndicators& list) {
    std::vector<CatalogEntry> entries;
    for (const auto& indicator : *core::indicators::IndicatorCatalog::All()) {
        CatalogEntry e;
        e.Key = std::string(indicator->Key());
        e.Title = std::string(indicator->Title());
        e.Category = std::string(IndicatorDescriptions::CategoryOf(e.Key));
        e.Detail = std::string(IndicatorDescriptions::DescriptionOf(e.Key));
        // The summary is made from the fields of the settings type, not from the settings of an
        // instance on the chart.
        e.SettingsSummary =
            core::indicators::SettingsReflection::Summary(core::indicators::SettingsReflection::FieldsOf(indicator->SettingsType()));
        e.OnlyOne = !indicator->AllowsSeveral();
        e.Count = list.Count(e.Key);
        entries.push_back(std::move(e));
    }
    return entries;
}

IndicatorCatalogDialog::IndicatorCatalogDialog(std::vector<CatalogEntry> entries, AddCallback add, QWidget* parent)
    : QDialog(parent), add_(std::move(add)) {
    setWindowTitle(QStringLiteral("Catálogo de indicadores"));
    setModal(true);
    resize(860, 780);
    setMinimumWidth(560);

    // Spanish collation places accented letters beside their plain ones and "ñ" after "n", which
    // comparing character codes would not do.
    QCollator collator(QLocale(QLocale::Spanish, QLocale::Spain));
    // Orders by category position first and by title within a category. The sort is stable, so
    // entries that compare equal keep their catalogue order.
    std::stable_sort(entries.begin(), entries.end(), [&](const CatalogEntry& a, const CatalogEntry& b) {
        const int pa = IndicatorDescriptions::CategoryPosition(a.Category);
        const int pb = IndicatorDescriptions::CategoryPosition(b.Category);
        if (pa != pb) return pa < pb;
        return collator.compare(Q(a.Title), Q(b.Title)) < 0;
    });

    auto* list = new QWidget();
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(10);
    cards_.reserve(entries.size());
    for (CatalogEntry& entry : entries) {
        Card card;
        // Card.Count is the live number that clicks update, while Entry.Count keeps the value from
        // when the catalogue opened.
        card.Count = entry.Count;
        card.Entry = std::move(entry);
        cards_.push_back(std::move(card));
    }
    // Cards are built only after the vector is complete, so the references passed to BuildCard are
    // not invalidated by growth.
    for (Card& card : cards_) listLayout->addWidget(BuildCard(card));
    noMatch_ = Text(QString::fromUtf8(NoMatchText), QStringLiteral("color: %1; margin: 30px 0;").arg(SecondaryText));
    noMatch_->setAlignment(Qt::AlignHCenter);
    noMatch_->hide();
    listLayout->addWidget(noMatch_);

    // The filter gets the entries in display order, taken from the cards because the originals
    // were moved from. Its flag i therefore belongs to cards_[i], and reordering cards_ later
    // would hide the wrong ones. The filter keeps its own folded texts, so this copy may go away.
    std::vector<CatalogEntry> filtered;
    for (const Card& card : cards_) filtered.push_back(card.Entry);
    filter_ = std::make_unique<CatalogFilter>(filtered);

    auto* close = DialogKit::Action(QStringLiteral("Cerrar"), QString::fromLatin1(DialogKit::CloseIcon.data(),
                                                                                   DialogKit::CloseIcon.size()),
                                    true, 112);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    DialogKit::Frame(this, QString::fromLatin1(CatalogIcon), QStringLiteral("Catálogo de indicadores"),
                     QStringLiteral("Elige qué quieres ver en el gráfico"), DialogKit::Teal, list, nullptr, {close});

    search_ = new QLineEdit();
    search_->setObjectName(QStringLiteral("catalogSearch"));
    search_->setPlaceholderText(QStringLiteral("Buscar indicador: nombre, categoría o qué mide…"));
    auto* searchRow = new QWidget();
    searchRow->setStyleSheet(QStringLiteral("background: #14171c;"));
    auto* searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(24, 14, 24, 0);
    searchLayout->addWidget(search_);
    // Needs the layout that Frame has set up, so it runs after that call; index 1 puts the search
    // row right after the layout's first item.
    if (auto* root = qobject_cast<QVBoxLayout*>(layout())) root->insertWidget(1, searchRow);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { Filter(text); });
}

IndicatorCatalogDialog::~IndicatorCatalogDialog() = default;

// Builds the widgets of one card, texts on the left and button with count on the right, and stores
// in the card the pointers that Refresh and Filter use later.
QWidget* IndicatorCatalogDialog::BuildCard(Card& card) {
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("catalogCard"));
    // The selector names the frame, so its border and background are not inherited by the labels
    // inside.
    box->setStyleSheet(QStringLiteral("#catalogCard { background: #1b2028; border: 1px solid #2d343f; border-radius: 8px; }"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(20);

    auto* left = new QVBoxLayout();
    left->setSpacing(6);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    titleRow->addWidget(Text(Q(card.Entry.Title), QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(MainText)));
    auto* chip = Text(Q(card.Entry.Category), QStringLiteral("background: #263042; border-radius: 10px; padding: 1px 8px; "
                                                             "color: %1; font-size: 11px;")
                                                  .arg(SecondaryText));
    titleRow->addWidget(chip, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    left->addLayout(titleRow);
    left->addWidget(Text(Q(card.Entry.Detail), QStringLiteral("color: %1;").arg(MainText), true));
    if (!card.Entry.SettingsSummary.empty())
        left->addWidget(
            Text(Q(card.Entry.SettingsSummary), QStringLiteral("color: %1; font-size: 12px;").arg(SecondaryText), true));
    grid->addLayout(left, 0, 0);
    // The text column takes the spare width, leaving the button column at its natural size.
    grid->setColumnStretch(0, 1);

    auto* right = new QVBoxLayout();
    right->setSpacing(8);
    card.Add = new QPushButton();
    card.Add->setMinimumWidth(110);
    right->addWidget(card.Add, 0, Qt::AlignRight);
    card.CountText = Text(QString(), QStringLiteral("color: %1; font-size: 12px;").arg(SecondaryText));
    card.CountText->setAlignment(Qt::AlignRight);
    right->addWidget(card.CountText);
    right->addStretch(1);
    grid->addLayout(right, 0, 1, Qt::AlignTop);

    // The click handler captures the key and looks the card up again, so it does not depend on the
    // address of a vector element.
    const std::string key = card.Entry.Key;
    connect(card.Add, &QPushButton::clicked, this, [this, key] {
        const auto it = std::find_if(cards_.begin(), cards_.end(), [&](const Card& c) { return c.Entry.Key == key; });
        if (it == cards_.end() || !add_) return;
        // The callback's return value replaces the count instead of adding one here, so the card
        // shows what the chart reports.
        it->Count = add_(key);
        Refresh(*it);
    });
    card.Box = box;
    // Runs after Add and CountText are created, since Refresh writes to both.
    Refresh(card);
    return box;
}

// Derives the count text and the button from Count and OnlyOne. With 0 the count is blank and the
// button says "Añadir"; with 2 of a repeatable indicator they read "En el gráfico: 2" and "Añadir
// otro"; with 1 of a single-instance indicator the button says "Ya añadido" and is disabled.
void IndicatorCatalogDialog::Refresh(Card& card) {
    card.CountText->setText(card.Count > 0 ? QStringLiteral("En el gráfico: %1").arg(card.Count) : QString());
    const bool full = card.Entry.OnlyOne && card.Count > 0;
    ButtonIcons::SetText(card.Add,
                         full ? QStringLiteral("Ya añadido")
                              : (card.Count > 0 ? QStringLiteral("Añadir otro") : QStringLiteral("Añadir")),
                         QString::fromLatin1(AddIcon));
    card.Add->setEnabled(!full);
}

void IndicatorCatalogDialog::Filter(const QString& search) {
    // Apply resizes visible_ to one flag per card, so the loop below can index both together.
    const int shown = filter_->Apply(search, visible_);
    for (std::size_t i = 0; i < cards_.size(); ++i) cards_[i].Box->setVisible(visible_[i]);
    noMatch_->setVisible(shown == 0);
}

// Gives nullptr for an unknown key. The pointer leads into cards_, so it lasts no longer than the
// dialog.
const IndicatorCatalogDialog::Card* IndicatorCatalogDialog::CardOf(const std::string& key) const {
    const auto it = std::find_if(cards_.begin(), cards_.end(), [&](const Card& c) { return c.Entry.Key == key; });
    return it == cards_.end() ? nullptr : &*it;
}

void IndicatorCatalogDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus is set from the event loop, once the show handling is over. With search_ as the
    // context object, the call is dropped if the box is destroyed first.
    QTimer::singleShot(0, search_, [box = search_] { box->setFocus(); });
}

}  // namespace vc::app::indicators
