#pragma once
// A layout that places its items left to right and wraps to a new line when the width runs out
// (a wrapping row). Items keep their size hints; lines are as high as their tallest item, and
// items are centred vertically within their line.

#include <QLayout>
#include <QList>
#include <QStyle>

namespace vc::app {

class FlowLayout final : public QLayout {
public:
    // Gaps between items across and between lines.
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 12, int verticalSpacing = 12);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    int Arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int horizontal_;
    int vertical_;
};

}  // namespace vc::app
