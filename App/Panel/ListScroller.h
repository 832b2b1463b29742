#pragma once
// A scroller around one list of the left panel: the list is as wide as the view (or as its columns
// need at their least widths, then it scrolls sideways) and as high as its rows need at that width
// (they may wrap), and it follows every change of its rows.

#include <QScrollArea>

namespace vc::app::panel {

class ListScroller final : public QScrollArea {
    Q_OBJECT
public:
    explicit ListScroller(QWidget* list, QWidget* parent = nullptr);

    // Sizes the list to the view's width and the height it needs there.
    void Fit();

    // The list's fitted size.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace vc::app::panel
