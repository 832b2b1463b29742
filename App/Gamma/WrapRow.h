#pragma once
// A row of widgets that wraps onto further lines when the width runs out; every item keeps a
// margin of `right` to its right and `bottom` below and is centred vertically in its line.

#include <QLayout>
#include <QList>

namespace vc::app::gamma {

class WrapRow final : public QLayout {
public:
    WrapRow(QWidget* parent, int right, int bottom);
    ~WrapRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect& rect) override;

private:
    int Arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int right_;
    int bottom_;
};

}  // namespace vc::app::gamma
