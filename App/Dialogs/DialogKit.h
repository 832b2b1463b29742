#pragma once
// The common look of every dialog and tool window: a dark window with a header ("hero") of an
// icon badge, a title and a subtitle, a scrolling body of card-like sections, and a button bar.
// UI thread only.

#include <string_view>
#include <vector>

#include <QBrush>
#include <QColor>
#include <QString>

class QCheckBox;
class QDialog;
class QFrame;
class QPushButton;
class QWidget;

namespace vc::app {

class DialogKit {
public:
    // Accent palette.
    static const QColor Teal;
    static const QColor Violet;
    static const QColor Blue;
    static const QColor Amber;
    static const QColor Green;
    static const QColor Red;

    // Fixed colours of the kit.
    static constexpr std::string_view WindowBackground = "#14171c";
    static constexpr std::string_view ButtonBarBackground = "#10131a";
    static constexpr std::string_view CardBackground = "#1b2027";
    static constexpr std::string_view ToggleBackground = "#222933";
    static constexpr std::string_view Border = "#2c3440";
    static constexpr std::string_view StrongText = "#e8ecf1";
    static constexpr std::string_view SecondaryText = "#93a0b1";
    static constexpr std::string_view PrimaryButton = "#2f81f7";
    static constexpr std::string_view DangerButton = "#a8433b";

    // Icons used by the shell.
    static constexpr std::string_view CloseIcon = "M3.5,3.5 L12.5,12.5 M12.5,3.5 L3.5,12.5";
    static constexpr std::string_view CheckIcon = "M3,8.5 L6.5,12 L13,4.5";
    static constexpr std::string_view WarningIcon = "M8,2 L14.5,13.5 H1.5 Z M8,6.5 V9.5 M8,11.5 V11.6";
    static constexpr std::string_view InfoIcon = "M8,2 A6,6 0 1 0 8,14 A6,6 0 1 0 8,2 Z M8,7.2 V11 M8,4.8 V4.9";
    static constexpr std::string_view CalendarIcon = "M2.5,4 H13.5 V13.5 H2.5 Z M2.5,7 H13.5 M5.5,2 V5 M10.5,2 V5";
    static constexpr std::string_view DownloadIcon = "M8,2.5 V10 M5,7 L8,10 L11,7 M3,13.5 H13";
    static constexpr std::string_view RisingLineIcon = "M2,13.5 H14 M3,10.5 L6.5,6.5 L9,9 L13,3.5";

    // "#rrggbb" (opaque) or "#aarrggbb"; an invalid colour for any other text.
    static QColor ColorOf(std::string_view text);
    static QBrush Brush(std::string_view text);

    // Opaque: each of red, green and blue is b + (a − b) × t, truncated toward zero.
    static QColor Mix(const QColor& a, const QColor& b, double t);

    // The drawing in a size × size box, stroked with round caps and joins, never filled.
    static QWidget* Icon(const QString& path, const QColor& stroke, int size, double strokeWidth);

    // max(900, H × 0.95 − 40) for the primary screen's working-area height H; 900 without a screen.
    static int MaxDialogHeight();
    static int MaxDialogHeightFor(double workingAreaHeight);

    // Sizes a dialog filled by Frame to show its whole page at its current width, at most the
    // kit's limit and the height of its screen's working area: a fixed height, or for a resizable
    // dialog its height now; a dialog on screen stays inside the working area. Run again whenever
    // blocks of the page are shown or hidden.
    static void FitHeight(QDialog* dialog, bool resizable = false);
    // FitHeight after a block of a shown dialog was hidden, shown or given another text: the sizes
    // its layouts keep from before are dropped first.
    static void RefitHeight(QDialog* dialog);
    // RefitHeight for a dialog whose sections hold wrapped texts, which do not ask for their
    // height at the dialog's width on their own: each visible one but `except` gets it first.
    static void RefitWithWrappedTexts(QDialog* dialog, const QWidget* except = nullptr);

    static QWidget* Hero(const QString& path, const QString& title, const QString& subtitle, const QColor& accent);

    // Fills the dialog: background, maximum height, hero at the top, the button bar at the bottom
    // (footer at its left, the buttons at its right in order) and the content in a vertical
    // scroll area between them.
    static void Frame(QDialog* window, const QString& path, const QString& title, const QString& subtitle,
                      const QColor& accent, QWidget* content, QWidget* footer, const std::vector<QPushButton*>& buttons);

    // The hero docked at the top of the content (non-modal tool windows).
    static QWidget* WithHero(QWidget* content, const QString& path, const QString& title, const QString& subtitle,
                             const QColor& accent);

    static QFrame* Section(const QString& path, const QString& title, const QColor& accent,
                           const std::vector<QWidget*>& children);
    static QWidget* Page(const std::vector<QWidget*>& children);
    static QWidget* Field(const QString& label, QWidget* control);
    // Two equal columns filled row by row, 18 between columns and 12 between rows.
    static QWidget* Columns(const std::vector<QWidget*>& controls);
    static QCheckBox* Switch();
    // A clickable card: a press anywhere on it but on the switch flips the switch.
    static QFrame* Toggle(const QString& path, const QString& title, const QString& description, QCheckBox* toggle,
                          const QColor& accent);
    static QPushButton* Action(const QString& text, const QString& path, bool primary, int minimumWidth);

    // Gives a button the danger colour "#a8433b" (background and border).
    static void MakeDangerous(QPushButton* button);
};

}  // namespace vc::app
