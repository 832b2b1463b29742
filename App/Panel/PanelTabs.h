#pragma once
// The left panel's tab control: text headers on a filled strip that wraps onto further lines
// when the panel is narrow, and under it the chosen tab's content with a line above it.

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QStackedWidget;

namespace vc::app::panel {

class PanelTabs final : public QWidget {
    Q_OBJECT
public:
    explicit PanelTabs(QWidget* parent = nullptr);

    // Adds a tab; the content is wrapped by the strip's bottom line.
    void AddTab(const QString& header, QWidget* content);
    int Count() const;
    QString HeaderText(int index) const;
    QAbstractButton* Header(int index) const;
    int CurrentIndex() const;
    void SetCurrentIndex(int index);
    QWidget* Strip() const noexcept { return strip_; }

private:
    QWidget* strip_;
    QButtonGroup* headers_;
    QStackedWidget* pages_;
};

}  // namespace vc::app::panel
