/*
 * Builds a modal list of cards, one for each entry of StrategyCatalog::Entries(), and reports
 * which one the user picked. The constructor lays out the cards; a card's button stores its key in
 * chosen_ and accepts, while the close button clears chosen_ and rejects. ShowAsync waits for the
 * end of the dialog and passes Chosen() to the callback, so chosen_ has to be settled before
 * accept() or reject() runs.
 */
#include "App/AutoStrategies/StrategyCatalogDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Dialogs/DialogKit.h"
#include "App/Utf8.h"
#include "Core/Strategies/StrategyCatalog.h"

namespace vc::app::autostrategies {

namespace {

constexpr std::string_view AddIcon = "M8,3 V13 M3,8 H13";

QLabel* Text(const QString& text, const char* colour, int pixelSize, int weight) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return label;
}

QWidget* Tile(const QColor& accent) {
    const QColor card = DialogKit::ColorOf(DialogKit::CardBackground);
    auto* tile = new QFrame();
    tile->setObjectName(QStringLiteral("catalogTile"));
    tile->setFixedSize(44, 44);
    // The id selector limits the box to this frame; a bare rule would cascade to the icon inside
    // and give it a border too.
    tile->setStyleSheet(QStringLiteral("#catalogTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(DialogKit::Mix(accent, card, 0.28).name(), DialogKit::Mix(accent, card, 0.6).name()));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DialogKit::Icon(Q(DialogKit::RisingLineIcon), accent, 24, 1.5), 0, Qt::AlignCenter);
    return tile;
}

}  // namespace

StrategyCatalogDialog::StrategyCatalogDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Estrategias"));
    auto* list = new QWidget();
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(10);
    for (const core::strategies::StrategyEntry& entry : core::strategies::StrategyCatalog::Entries()) {
        // Only the key "rangos" gets teal; another entry, including one added later, falls back to
        // violet.
        const QColor accent = entry.Key == "rangos" ? DialogKit::Teal : DialogKit::Violet;
        auto* card = new QFrame();
        card->setObjectName(QStringLiteral("catalogCard"));
        card->setStyleSheet(QStringLiteral("#catalogCard { background: #222933; border: 1px solid #2c3440; "
                                           "border-radius: 8px; }"));
        auto* grid = new QGridLayout(card);
        grid->setContentsMargins(14, 14, 14, 14);
        grid->setHorizontalSpacing(16);
        grid->addWidget(Tile(accent), 0, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        texts->addWidget(Text(QString::fromStdString(entry.Name), "#e8ecf1", 15, 600));
        QLabel* description = Text(QString::fromStdString(entry.Description), "#93a0b1", 12, 400);
        description->setWordWrap(true);
        texts->addWidget(description);
        grid->addLayout(texts, 0, 1);
        // The text column takes the spare width, so descriptions wrap there and the buttons stay
        // in line on the right.
        grid->setColumnStretch(1, 1);
        QPushButton* add = DialogKit::Action(QStringLiteral("Añadir"), Q(AddIcon), true, 110);
        add->setFixedWidth(110);
        // Buttons in a QDialog are auto-default unless told otherwise, and would take the Enter
        // key from the close button when focused.
        add->setAutoDefault(false);
        add->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %1; color: white; "
                                          "padding: 8px 16px; }")
                               .arg(accent.name()));
        grid->addWidget(add, 0, 2, Qt::AlignVCenter);
        // The key is copied into the handler, which runs long after the loop variable is gone. It
        // is stored before accept(), because accept() emits finished and ShowAsync reads the
        // answer there.
        connect(add, &QPushButton::clicked, this, [this, key = entry.Key] {
            chosen_ = key;
            accept();
        });
        adds_.push_back(add);
        listLayout->addWidget(card);
    }
    close_ = DialogKit::Action(QStringLiteral("Cerrar"), Q(DialogKit::CloseIcon), false, 112);
    close_->setObjectName(QStringLiteral("catalogClose"));
    connect(close_, &QPushButton::clicked, this, [this] {
        chosen_.reset();
        reject();
    });
    DialogKit::Frame(this, Q(DialogKit::RisingLineIcon), QStringLiteral("Catálogo de estrategias"),
                     QStringLiteral("Elige la estrategia que quieres poner a trabajar en este gráfico. Podrás "
                                    "ajustarla después."),
                     DialogKit::Violet, list, nullptr, {close_});
    close_->setDefault(true);
    // The width is fixed first because the height of the wrapped descriptions depends on it.
    setFixedWidth(Width);
    DialogKit::FitHeight(this);
}

StrategyCatalogDialog* StrategyCatalogDialog::ShowAsync(QWidget* owner,
                                                        std::function<void(std::optional<std::string>)> done) {
    auto* dialog = new StrategyCatalogDialog(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished follows accept, reject, Escape and the title bar alike, so one connection covers
    // them; an empty callback is skipped.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        if (done) done(dialog->Chosen());
    });
    dialog->open();
    return dialog;
}

}  // namespace vc::app::autostrategies
