#pragma once
// The chart window's ticker box: any ticker typed and loaded with "Cargar" or Enter. A symbol of
// the instrument table is shown at once; another is searched at Interactive Brokers while the
// connection is up (one search at a time: the box and the button stay disabled meanwhile), and a
// match of the same symbol is registered and shown. UI thread; the search runs on the worker pool.

#include <functional>
#include <string>

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vc::app {

namespace connections {
class IbkrConnection;
}

class TickerBox final : public QWidget {
public:
    static constexpr int MaxLength = 20;
    static constexpr int NoticeSeconds = 12;

    struct Hooks {
        // Shows a symbol of the instrument table in the window.
        std::function<void(const std::string&)> ShowSymbol;
        // A notice for that many seconds.
        std::function<void(const QString&, int)> Notice;
        // None: no search.
        connections::IbkrConnection* Ibkr = nullptr;
    };

    explicit TickerBox(Hooks hooks, QWidget* parent = nullptr);

    void LoadTickerAsync();

    QLineEdit* Text() const noexcept { return text_; }
    QPushButton* LoadButton() const noexcept { return load_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish();

    Hooks hooks_;
    QLineEdit* text_ = nullptr;
    QPushButton* load_ = nullptr;
};

}  // namespace vc::app
