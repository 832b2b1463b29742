/*
 * Builds the common parts of the program's dialogs and fits their height to their content. Frame
 * stacks a hero band, a scrolling body and a button bar in a dialog; Page, Section, Field, Columns
 * and Toggle make the content that goes inside. The builders return widgets without a parent, and
 * whatever layout receives them passes ownership on. FitHeight later finds the scrolling body by
 * its object name, measures the page at the dialog's width and sets the height, while the two
 * refit methods refresh stale sizes first and then call it.
 */
#include "App/Dialogs/DialogKit.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Widgets/OnScreen.h"
#include "App/Widgets/OutlineIcon.h"
#include "App/Utf8.h"

namespace vc::app {

namespace {

// The view need not end in a null character, so its length is passed along.
QString Css(std::string_view colour) { return QString::fromLatin1(colour.data(), static_cast<int>(colour.size())); }

// Two zigzag lines whose points span x 0 to 190 and y 14 to 90, which is the 190 × 76 source
// rectangle used when painting. Moving a point outside that range means changing the rectangle
// too.
constexpr std::string_view HeroLine = "M0,70 L30,52 50,62 80,30 105,44 140,14 190,28 M0,90 L40,80 70,84 110,60 150,66 190,50";

// The band at the top of a dialog: a tint of the accent on the left that fades into the window
// colour at three quarters of the width, a faint line drawing at the right and a border along the
// foot.
class HeroWidget final : public QWidget {
public:
    HeroWidget(QColor accent, QWidget* parent = nullptr) : QWidget(parent), accent_(accent) {
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor bg = DialogKit::ColorOf(DialogKit::WindowBackground);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, DialogKit::Mix(accent_, bg, 0.3));
        gradient.setColorAt(0.75, bg);
        gradient.setColorAt(1, bg);
        painter.fillRect(rect(), gradient);
        QColor line = accent_;
        line.setAlphaF(0.4);
        // Measured from the right edge, so the drawing stays in the corner when the dialog is
        // widened.
        const QRectF decoration(width() - 130, 0, 130, 50);
        OutlineIcon::PaintStretched(painter, decoration, QRectF(0, 14, 190, 76), Q(HeroLine), line, 1.5);
        // The border takes the last pixel row, for which Hero leaves one extra pixel in its bottom
        // margin.
        painter.fillRect(QRect(0, height() - 1, width(), 1), DialogKit::ColorOf(DialogKit::Border));
    }

private:
    QColor accent_;
};

// Makes the whole card work as the switch's press area. The switch must live as long as the card,
// which Toggle ensures by placing it inside.
class ToggleCard final : public QFrame {
public:
    ToggleCard(QCheckBox* toggle, QWidget* parent = nullptr) : QFrame(parent), toggle_(toggle) {}

protected:
    // A partly checked switch becomes checked. Setting the state from code emits the state-change
    // signals but not `clicked`, so listeners that must notice presses on the card need the
    // former.
    void mousePressEvent(QMouseEvent* event) override {
        // Presses on the switch reach the switch itself, never this card.
        toggle_->setCheckState(toggle_->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        event->accept();
    }

private:
    QCheckBox* toggle_;
};

// The size is used as pixels despite the parameter's name, and rounded to a whole number with
// halves going up: 11.5 gives 12 and 12.5 gives 13.
QLabel* Text(const QString& text, std::string_view colour, double pointSize, int weight, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(static_cast<int>(std::lround(pointSize)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Css(colour)));
    return label;
}

}  // namespace

// These colours are filled in when the program starts, so a static object in another source file
// must not read them while it is being built.
const QColor DialogKit::Teal = DialogKit::ColorOf("#22b8a6");
const QColor DialogKit::Violet = DialogKit::ColorOf("#8b7cf6");
const QColor DialogKit::Blue = DialogKit::ColorOf("#2f81f7");
const QColor DialogKit::Amber = DialogKit::ColorOf("#e3a008");
const QColor DialogKit::Green = DialogKit::ColorOf("#3fb950");
const QColor DialogKit::Red = DialogKit::ColorOf("#f0524f");

// Reads "#RRGGBB" or "#AARRGGBB" in either letter case; any other length or character gives an
// invalid colour. The digits build up one number, so "#2f81f7" becomes 0x2f81f7 and, with the
// opaque alpha added, 0xff2f81f7.
QColor DialogKit::ColorOf(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return QColor();
    if (text[0] != '#') return QColor();
    unsigned value = 0;
    for (char c : text.substr(1)) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return QColor();
        value = value * 16 + static_cast<unsigned>(digit);
    }
    // Six digits carry no alpha, and left at zero it would make the colour fully transparent.
    if (text.size() == 7) value |= 0xff000000u;
    return QColor::fromRgba(value);
}

QBrush DialogKit::Brush(std::string_view text) { return QBrush(ColorOf(text)); }

// `t` is the share of `a`: 1 gives `a`, 0 gives `b`. A channel of 200 mixed into 100 at 0.25 is
// 100 + 100 × 0.25 = 125. Fractions are cut off, values outside 0 to 255 are clamped, and the
// result is opaque whatever the alpha of the inputs.
QColor DialogKit::Mix(const QColor& a, const QColor& b, double t) {
    const auto channel = [t](int x, int y) {
        return std::clamp(static_cast<int>(std::trunc(y + (x - y) * t)), 0, 255);
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()), 255);
}

QWidget* DialogKit::Icon(const QString& path, const QColor& stroke, int size, double strokeWidth) {
    // The stroke width is in the drawing's own 16 units, whatever the size.
    return new OutlineIconView(path, stroke, size, strokeWidth);
}

// A working area 1000 px high gives 950 - 40 = 910. One of 900 px would give 815, so the floor of
// 900 applies; FitHeight therefore also checks the dialog's own screen.
int DialogKit::MaxDialogHeightFor(double workingAreaHeight) {
    return static_cast<int>(std::max(900.0, workingAreaHeight * 0.95 - 40));
}

int DialogKit::MaxDialogHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 900;
    return MaxDialogHeightFor(screen->availableGeometry().height());
}

// Sets the height to that of the page plus everything stacked around it, up to a limit beyond
// which the body scrolls. The width is taken as it stands, because wrapped texts need it to know
// their height, so it must be final before the call.
void DialogKit::FitHeight(QDialog* dialog, bool resizable) {
    QLayout* root = dialog->layout();
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
    // A dialog without a layout or without Frame's scroll area gets Qt's ordinary sizing.
    if (!root || !scroll || !scroll->widget()) {
        dialog->adjustSize();
        return;
    }
    QWidget* page = scroll->widget();
    // Controls added to a visible page show only once the event loop gets round to it: count
    // them now (the same show Qt has queued for them).
    for (QWidget* child : page->findChildren<QWidget*>())
        if (!child->isWindow() && child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
            child->parentWidget()->isVisible())
            child->show();
    // Cached item sizes lag behind blocks shown or hidden since the last layout pass.
    for (QLayout* nested : page->findChildren<QLayout*>()) nested->invalidate();
    root->invalidate();
    const int width = dialog->width();
    const int frame = 2 * scroll->frameWidth();
    // A page with wrapped text has a height that depends on its width; its plain size hint would
    // be for some other width.
    const int pageHeight = page->hasHeightForWidth() ? page->heightForWidth(width - frame) : page->sizeHint().height();
    // Hero, button bar and whatever else the dialog stacks around the page, at this width.
    const QMargins margins = root->contentsMargins();
    const int itemWidth = width - margins.left() - margins.right();
    int others = margins.top() + margins.bottom();
    int shown = 0;
    for (int i = 0; i < root->count(); ++i) {
        QLayoutItem* item = root->itemAt(i);
        // Hidden items take neither height nor a gap.
        if (item->isEmpty()) continue;
        ++shown;
        // The scroll area counts toward the gaps, but its own hint says nothing about the full
        // page, whose height is added separately.
        if (item->widget() == scroll) continue;
        others += item->hasHeightForWidth() ? item->heightForWidth(itemWidth) : item->sizeHint().height();
    }
    // Three shown items have two gaps. A layout can report a negative spacing when none is set,
    // which is taken as zero.
    others += std::max(0, shown - 1) * std::max(0, root->spacing());
    int limit = MaxDialogHeight();
    // The tighter limit wins: on a screen with 800 px available, 760 - 40 = 720 applies even
    // though the general limit is never below 900.
    if (const QScreen* screen = dialog->screen())
        limit = std::min(limit, static_cast<int>(screen->availableGeometry().height() * 0.95) - 40);
    const int height = std::min(others + frame + pageHeight, limit);
    if (resizable) {
        // The maximum comes first because resize is held to the one in force.
        dialog->setMaximumHeight(limit);
        dialog->resize(width, height);
    } else {
        // This replaces both the minimum and the maximum height, so a later call can make the
        // dialog taller or shorter again.
        dialog->setFixedHeight(height);
    }
    // Grown by blocks shown while it is open: it moves up rather than past the screen's foot.
    if (dialog->isVisible()) OnScreen::KeepInside(dialog);
}

// Tells the layouts that each child's size may have changed, so that FitHeight does not measure
// with old hints. Child windows are left out, since they take no room in the dialog.
void DialogKit::RefitHeight(QDialog* dialog) {
    for (QWidget* child : dialog->findChildren<QWidget*>())
        if (!child->isWindow()) child->updateGeometry();
    FitHeight(dialog);
}

// Gives each wrapped label the height its text needs at the section width, then refits. A dialog
// 560 px wide leaves 560 - 80 = 480 px for text. The label in `except` keeps its own minimum
// height, and labels hidden within the dialog are skipped.
void DialogKit::RefitWithWrappedTexts(QDialog* dialog, const QWidget* except) {
    // Must follow the side margins set in Frame (24) and Section (16); if they differ, the texts
    // are measured at the wrong width.
    constexpr int SectionTextInset = 2 * 24 + 2 * 16;  // the body's and a section's side margins
    const int textWidth = dialog->width() - SectionTextInset;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->wordWrap() && label->isVisibleTo(dialog) && label != except)
            label->setMinimumHeight(label->heightForWidth(textWidth));
    RefitHeight(dialog);
}

QWidget* DialogKit::Hero(const QString& path, const QString& title, const QString& subtitle, const QColor& accent) {
    const QColor bg = ColorOf(WindowBackground);
    auto* hero = new HeroWidget(accent);
    hero->setObjectName(QStringLiteral("hero"));
    auto* layout = new QHBoxLayout(hero);
    // The extra pixel at the bottom is the border line HeroWidget paints.
    layout->setContentsMargins(20, 10, 20, 10 + 1);
    layout->setSpacing(12);

    auto* badge = new QFrame(hero);
    badge->setObjectName(QStringLiteral("heroBadge"));
    badge->setFixedSize(34, 34);
    // Badge background and border are the accent mixed into the window colour, at 28 % and 60 %,
    // so they follow whichever accent the caller gives.
    badge->setStyleSheet(QStringLiteral("#heroBadge { background: %1; border: 1px solid %2; border-radius: 8px; }")
                             .arg(Mix(accent, bg, 0.28).name(), Mix(accent, bg, 0.6).name()));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(Icon(path, accent, 18, 1.5), 0, Qt::AlignCenter);
    layout->addWidget(badge, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* titleLabel = Text(title, StrongText, 15, 600);
    titleLabel->setObjectName(QStringLiteral("heroTitle"));
    texts->addWidget(titleLabel);
    auto* subtitleLabel = Text(subtitle, SecondaryText, 11.5, 400);
    subtitleLabel->setObjectName(QStringLiteral("heroSubtitle"));
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setMaximumWidth(470);
    subtitleLabel->setVisible(!subtitle.isEmpty());
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    layout->setAlignment(texts, Qt::AlignVCenter);
    layout->addStretch(0);  // in a wide window the spare room goes after the texts, not around them
    return hero;
}

// Gives the dialog its layout, so it is for a dialog that has none yet: Qt does not replace an
// existing one. Content, footer and buttons become children of the dialog and are deleted with it.
// Content and footer may be null; the button pointers may not.
void DialogKit::Frame(QDialog* window, const QString& path, const QString& title, const QString& subtitle,
                      const QColor& accent, QWidget* content, QWidget* footer,
                      const std::vector<QPushButton*>& buttons) {
    // A name the caller has already given is kept.
    window->setObjectName(window->objectName().isEmpty() ? QStringLiteral("dialogKitWindow") : window->objectName());
    window->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(Css(WindowBackground)));
    window->setMaximumHeight(MaxDialogHeight());

    auto* root = new QVBoxLayout(window);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(Hero(path, title, subtitle, accent));

    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("dialogBody"));
    // Selecting by object name keeps the rule on this widget; a bare declaration would cascade to
    // the children.
    body->setStyleSheet(QStringLiteral("#dialogBody { background: %1; }").arg(Css(WindowBackground)));
    auto* bodyLayout = new QVBoxLayout(body);
    // ConfirmDialog and RefitWithWrappedTexts work out text widths from these side margins, so
    // they have to change together.
    bodyLayout->setContentsMargins(24, 18, 24, 18);
    if (content) bodyLayout->addWidget(content);
    // Spare height goes below the content, which stays at the top.
    bodyLayout->addStretch(0);
    auto* scroll = new QScrollArea();
    // FitHeight looks the scroll area up by this name.
    scroll->setObjectName(QStringLiteral("dialogScroll"));
    scroll->setWidget(body);
    // The body follows the width of the visible area. With the horizontal bar off, content wider
    // than that is cut, so long texts need to wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(Css(WindowBackground)));
    root->addWidget(scroll, 1);

    auto* bar = new QFrame();
    bar->setObjectName(QStringLiteral("buttonBar"));
    bar->setStyleSheet(QStringLiteral("#buttonBar { background: %1; border-top: 1px solid %2; }")
                           .arg(Css(ButtonBarBackground), Css(Border)));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(24, 14, 24, 14);
    barLayout->setSpacing(10);
    if (footer) barLayout->addWidget(footer, 0, Qt::AlignVCenter);
    // The stretch holds the footer at the left and pushes the buttons to the right, in the order
    // given.
    barLayout->addStretch(1);
    for (QPushButton* button : buttons) barLayout->addWidget(button);
    root->addWidget(bar);
}

// The same band for a panel that is not a dialog. The content takes all the remaining height, and
// the returned panel owns it.
QWidget* DialogKit::WithHero(QWidget* content, const QString& path, const QString& title, const QString& subtitle,
                             const QColor& accent) {
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Hero(path, title, subtitle, accent));
    layout->addWidget(content, 1);
    return panel;
}

// A card with an icon and a title in capitals above its children, which are stacked in the order
// given and owned by the card.
QFrame* DialogKit::Section(const QString& path, const QString& title, const QColor& accent,
                           const std::vector<QWidget*>& children) {
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("section"));
    card->setStyleSheet(QStringLiteral("#section { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(Css(CardBackground), Css(Border)));
    auto* layout = new QVBoxLayout(card);
    // The side margins are part of SectionTextInset.
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(Icon(path, accent, 16, 1.6), 0, Qt::AlignVCenter);
    auto* label = Text(title.toUpper(), SecondaryText, 12, 600);
    label->setObjectName(QStringLiteral("sectionTitle"));
    // Starts from the label's own font, so the size and weight set by Text survive the added
    // letter spacing.
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    header->addWidget(label, 1, Qt::AlignVCenter);
    layout->addLayout(header);
    for (QWidget* child : children) layout->addWidget(child);
    return card;
}

// No margins of its own, because the body around it already has them; only the gap between blocks
// is set here.
QWidget* DialogKit::Page(const std::vector<QWidget*>& children) {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget* child : children) layout->addWidget(child);
    return page;
}

QWidget* DialogKit::Field(const QString& label, QWidget* control) {
    auto* field = new QWidget();
    auto* layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* text = Text(label, SecondaryText, 12.5, 400);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(control);
    return field;
}

// Fills two columns of equal stretch row by row: the control at index 3 goes to row 1, column 1.
// With an odd count the last one sits at the left with an empty cell beside it.
QWidget* DialogKit::Columns(const std::vector<QWidget*>& controls) {
    auto* grid = new QWidget();
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(18);
    layout->setVerticalSpacing(12);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    for (std::size_t i = 0; i < controls.size(); ++i)
        layout->addWidget(controls[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
    return grid;
}

QCheckBox* DialogKit::Switch() {
    auto* toggle = new QCheckBox();
    toggle->setObjectName(QStringLiteral("switch"));
    toggle->setText(QString());
    toggle->setMinimumWidth(0);
    // The fixed policy stops a layout from stretching it, which would also widen the area that
    // reacts to presses.
    toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return toggle;
}

// The switch becomes a child of the card, so the caller's pointer to it is valid while the card
// exists. Text labels let mouse presses through to their parent, which is how a press on the title
// or description reaches the card.
QFrame* DialogKit::Toggle(const QString& path, const QString& title, const QString& description, QCheckBox* toggle,
                          const QColor& accent) {
    auto* card = new ToggleCard(toggle);
    card->setObjectName(QStringLiteral("toggleCard"));
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("#toggleCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(Css(ToggleBackground), Css(Border)));
    auto* layout = new QGridLayout(card);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setHorizontalSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(Icon(path, accent, 16, 1.6), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    texts->addWidget(Text(title, StrongText, 13, 400));
    auto* detail = Text(description, SecondaryText, 11.5, 400);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    layout->addLayout(row, 0, 0);
    layout->addWidget(toggle, 0, 1, Qt::AlignVCenter);
    layout->setColumnStretch(0, 1);
    return card;
}

QPushButton* DialogKit::Action(const QString& text, const QString& path, bool primary, int minimumWidth) {
    auto* button = new QPushButton();
    button->setMinimumWidth(minimumWidth);
    if (primary) {
        button->setObjectName(QStringLiteral("primaryAction"));
        // Disabled, it fades toward the bar so that it does not look pressable.
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %1; color: white; "
                                             "padding: 8px 16px; } QPushButton:disabled { background: %2; "
                                             "border-color: %2; color: %3; }")
                                  .arg(Css(PrimaryButton), Mix(ColorOf(PrimaryButton), ColorOf(ButtonBarBackground), 0.35).name(),
                                       Css(SecondaryText)));
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, Qt::white);
        button->setPalette(palette);
    } else {
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 16px; }"));
    }
    ButtonIcons::SetText(button, text, path);
    return button;
}

// Appends a rule instead of replacing the sheet: between rules of equal weight the later one wins,
// so the colours change while the padding from Action stays. It has to come after Action, which
// sets the sheet from scratch.
void DialogKit::MakeDangerous(QPushButton* button) {
    button->setStyleSheet(button->styleSheet() + QStringLiteral(" QPushButton { background: %1; border: 1px solid %1; }")
                                                     .arg(Css(DangerButton)));
}

}  // namespace vc::app
