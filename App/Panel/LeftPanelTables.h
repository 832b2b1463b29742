#pragma once
// The builders of the left panel's small tables, rebuilt from scratch on every refresh: a header
// bar with draggable column grips, data rows of text cells in thin bordered boxes, hints shown
// instead of a list, row buttons, striping and the colours of signed amounts. A list is a
// vertical stack (a widget with a vertical box layout) of its hints or header first, then its
// rows. UI thread only.

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <QColor>
#include <QString>

#include "App/Panel/ColumnWidths.h"

class QLabel;
class QWidget;

namespace vc::app::panel {

class ColumnGrid;
class ColumnGrip;
class PanelBox;

class LeftPanelTables {
public:
    using ColumnWidths = panel::ColumnWidths;

    // Palette of the lists.
    static QColor StripeColour() { return QColor(0x1c, 0x23, 0x31); }   // "#1c2331"
    static QColor PositiveColour() { return QColor(0x3f, 0xb9, 0x50); } // "#3fb950"
    static QColor NegativeColour() { return QColor(0xf8, 0x51, 0x49); } // "#f85149"
    static QColor NeutralColour() { return QColor(0x8b, 0x94, 0x9e); }  // "#8b949e"
    static QColor HintColour() { return QColor(128, 128, 128); }
    static QColor RowLineColour() { return QColor(255, 255, 255, 0x22); }  // "#22ffffff"
    static QColor SectionTitleBackground() { return QColor(0x1c, 0x21, 0x28); }  // "#1c2128"
    static QColor SectionTitleText() { return QColor(0xc9, 0xd1, 0xd9); }        // "#c9d1d9"

    // A grid with the listed columns and the user's widths, registered in `widths`.
    static ColumnGrid* AlignedGrid(std::string_view columns, ColumnWidths& widths);
    // The header bar: bold titles (right-aligned in the given columns), a grip on every column
    // that is not a star column and has a title; top margin 2.
    static PanelBox* Header(std::string_view columns, std::span<const QString> titles, ColumnWidths& widths,
                            std::span<const int> rightAligned = {});
    // One data row: cell i in column i, a line under it.
    static PanelBox* Row(std::string_view columns, ColumnWidths& widths, std::vector<QWidget*> cells);
    // No colour: the default text colour.
    static QWidget* Cell(const QString& text, std::optional<QColor> colour = std::nullopt, bool rightAligned = false);
    static QLabel* Hint(const QString& text);
    // A small row button with an icon before its text, inside a holder that gives it its margin;
    // the button is the holder's QPushButton child.
    static QWidget* ActionButton(const QString& text, const QString& iconPath, bool enabled, bool danger,
                                 const std::optional<QString>& tooltip = std::nullopt);
    // Aligns the automatic columns of the list and stripes every second bordered child (2, 4, …).
    static void StripeRows(QWidget* listStack, ColumnWidths& widths);
    // Positive, negative or neutral (no value, or zero); NaN counts as not zero and not positive.
    static QColor SignBrush(bool hasValue, double value);
    static QColor SignBrush(std::optional<double> value) { return SignBrush(value.has_value(), value.value_or(0)); }
    static ColumnGrip* ResizeGrip(ColumnGrid* grid, int column, ColumnWidths& widths);
    // The calendar section's title bar.
    static PanelBox* SectionTitle(const QString& text);

    // A list stack: a widget with a vertical box layout and no spacing.
    static QWidget* ListStack();
    // Removes and deletes every child of the list stack.
    static void Clear(QWidget* listStack);
    // Appends a child to the list stack.
    static void Add(QWidget* listStack, QWidget* child);
};

}  // namespace vc::app::panel
