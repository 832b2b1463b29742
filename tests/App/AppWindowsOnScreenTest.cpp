// Every top-level window, dialog and flyout the program opens, found by walking what a trader can
// press: the main window's menus (the view menu as it is rebuilt at each opening), a right click on
// each chart, every button and the "…" entries of its lists; then the same in each window found,
// down to the third level. Each one opens on a 1920 × 1080, a 1280 × 800 and a 1100 × 700 screen
// over the maximised main window, and must lie inside the screen's available area, clear of the
// menu bar of the window that opened it, with every button whole (or inside a scroll area that is
// whole); opened once more later, it must again lie inside and clear of the bar. On a real X
// display (Xvfb, the xcb platform) only the size of that display is walked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "App/App.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/TimeframeChips.h"
#include "App/Panel/LeftPanel.h"
#include "App/Panel/Sparkline.h"
#include "App/Window/ChartWindow.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/AppLog.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"
#include "Support/ScopedVariable.h"
#include "Support/ScreenSize.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/WidgetPlaces.h"

namespace app_windows_on_screen_test {

using vc::app::App;
using vc::app::ChartWindow;
using vc::test::RunUntil;
using vc::test::ScreenSize;
namespace fs = std::filesystem;

// What a trader presses, found again by its label and, among several with that label, its rank.
struct Press {
    QString Label;
    int Rank = 0;
};
using Path = std::vector<Press>;

QString Describe(const Path& path) {
    QStringList parts;
    for (const Press& p : path) parts << (p.Rank ? QStringLiteral("%1 (%2)").arg(p.Label).arg(p.Rank + 1) : p.Label);
    return parts.join(QStringLiteral(" → "));
}

struct Pressable {
    QString Label;
    std::function<void()> Do;
};

// End the program: the walk goes on without them.
bool LeftAlone(const QString& label) {
    static const QStringList ending = {QStringLiteral("Guardar y salir"), QStringLiteral("Salir sin guardar"),
                                       QStringLiteral("Salir")};
    return ending.contains(label);
}

QString LabelOf(const QAbstractButton* b) {
    QString text = b->text();
    text.remove(u'&');
    if (text.trimmed().isEmpty()) text = b->toolTip();
    if (text.trimmed().isEmpty()) text = b->objectName();
    if (text.trimmed().isEmpty()) text = QString::fromLatin1(b->metaObject()->className());
    return text.simplified();
}

bool InMenuBar(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QMenuBar*>(p)) return true;
    return false;
}

void AddMenu(QMenu* menu, const QString& prefix, bool opening, std::vector<Pressable>& out) {
    if (opening) Q_EMIT menu->aboutToShow();  // the view menu is rebuilt as it opens
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isEnabled() || !a->isVisible()) continue;
        const QString label = prefix + a->text().section(u'\t', 0, 0).remove(u'&');
        if (a->menu()) {
            AddMenu(a->menu(), label + QStringLiteral(" › "), true, out);
            continue;
        }
        out.push_back({label, [a] { a->trigger(); }});
    }
}

void Click(QWidget* w, Qt::MouseButton button) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Pressed with a click, as the hand pointer over it says: legend captions, watchlist rows, cards
// (links, which open the browser, are left alone), and the watchlist's day lines.
bool ClickedByHand(const QWidget* w) {
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w)) return false;
    if (dynamic_cast<const vc::app::panel::Sparkline*>(w)) return true;
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// What can be pressed in a window or a menu, in a fixed order.
std::vector<Pressable> PressablesOf(QWidget* scope) {
    std::vector<Pressable> out;
    if (auto* menu = qobject_cast<QMenu*>(scope)) {
        AddMenu(menu, QString(), false, out);
        return out;
    }
    if (auto* bar = scope->findChild<QMenuBar*>(); bar && bar->isVisible())
        for (QAction* top : bar->actions())
            if (top->menu() && top->isVisible())
                AddMenu(top->menu(), top->text().remove(u'&') + QStringLiteral(" › "), true, out);
    int chart = 0;
    for (auto* control : scope->findChildren<vc::app::chart::FootprintChartControl*>())
        if (control->isVisible()) {
            ++chart;
            out.push_back({QStringLiteral("clic derecho en el gráfico %1").arg(chart),
                            [control] { Click(control, Qt::RightButton); }});
        }
    for (QAbstractButton* b : scope->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && !InMenuBar(b))
            out.push_back({LabelOf(b), [b = QPointer<QAbstractButton>(b)] {
                               if (b) b->click();
                           }});
    for (QWidget* w : scope->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && ClickedByHand(w))
            out.push_back({QStringLiteral("clic en ") + (w->toolTip().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                                                 : w->toolTip().section(u'\n', 0, 0)),
                           [w = QPointer<QWidget>(w)] {
                               if (w) Click(w, Qt::LeftButton);
                           }});
    for (QComboBox* box : scope->findChildren<QComboBox*>())
        if (box->isVisible() && box->isEnabled())
            for (int i = 0; i < box->count(); ++i)
                if (box->itemText(i).endsWith(u'…'))
                    out.push_back({box->itemText(i), [box = QPointer<QComboBox>(box), i] {
                                       if (box) box->setCurrentIndex(i);
                                   }});
    return out;
}

bool Counts(const QWidget* w) {
    if (!w->isVisible() || !w->isWindow()) return false;
    if (w->windowType() == Qt::ToolTip) return false;
    const QByteArray name = w->metaObject()->className();
    return name != "QComboBoxPrivateContainer" && name != "QTipLabel" && name != "QCompleter";
}

std::vector<QPointer<QWidget>> Shown() {
    std::vector<QPointer<QWidget>> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (Counts(w)) shown.emplace_back(w);
    return shown;
}

QWidget* NewlyShown(const std::vector<QPointer<QWidget>>& before) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!Counts(w)) continue;
        bool old = false;
        for (const auto& b : before) old = old || b.data() == w;
        if (!old) return w;
    }
    return nullptr;
}

// Everything shown since `before`, closed the way that ends it without an answer.
void CloseNew(const std::vector<QPointer<QWidget>>& before) {
    for (int round = 0; round < 4; ++round) {
        QWidget* w = NewlyShown(before);
        if (!w) return;
        while (w) {
            if (auto* chart = qobject_cast<ChartWindow*>(w)) chart->CloseConfirmed();
            else if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
            else if (w->windowType() == Qt::Popup) w->hide();
            else w->close();
            if (w->isVisible()) w->hide();
            w = NewlyShown(before);
        }
        QCoreApplication::processEvents();
    }
}

bool IsPopup(const QWidget* w) { return w->windowType() == Qt::Popup; }

// On a real X display (Xvfb without a window manager) the screen keeps the size it was started
// with, and no window manager maximises the main window: it is given the whole available area.
bool RealDisplay() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

void ShowOverTheScreen(QWidget* main) {
    if (!RealDisplay()) {
        main->showMaximized();
        return;
    }
    main->showNormal();
    main->setGeometry(ScreenSize::Area());
}

// The widget that must be seen whole for the button to be reachable: the button, or the outermost
// scroll area it scrolls in.
const QWidget* ShownPart(const QAbstractButton* b) {
    const QWidget* part = b;
    for (const QWidget* p = b->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) part = p;
    return part;
}

QString Rect(const QRect& r) { return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

QStringList Faults(QWidget* w, const QWidget* opener) {
    QStringList faults;
    const QRect frame = w->frameGeometry();
    if (!ScreenSize::Area().contains(frame)) faults << QStringLiteral("fuera de la pantalla (%1)").arg(Rect(frame));
    // Chart windows are peers with menus of their own, cascaded by the program's own rule.
    if (opener && !IsPopup(w) && !qobject_cast<const ChartWindow*>(w))
        if (const auto* bar = opener->findChild<QMenuBar*>(); bar && bar->isVisible()) {
            const int foot = bar->mapToGlobal(QPoint(0, bar->height())).y();
            const QRect of = opener->frameGeometry();
            if (frame.top() < foot && frame.right() >= of.left() && frame.left() <= of.right())
                faults << QStringLiteral("sobre la barra de menús (%1, la barra acaba en y=%2)").arg(Rect(frame)).arg(foot);
        }
    for (const QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && !InMenuBar(b) && !ScreenSize::Whole(ShownPart(b))) {
            faults << QStringLiteral("botón cortado «%1» (%2)")
                          .arg(LabelOf(b), Rect(QRect(ShownPart(b)->mapToGlobal(QPoint(0, 0)), ShownPart(b)->size())));
        }
    faults.removeDuplicates();
    return faults;
}

// Once the window has had its layout and the platform its say (a popup is shifted as it maps).
QStringList SettledFaults(QWidget* w, const QWidget* opener) {
    const QPointer<QWidget> alive(w);
    RunUntil([&] { return !alive || Faults(alive, opener).isEmpty(); }, std::chrono::seconds(1));
    return alive ? Faults(alive, opener) : QStringList{QStringLiteral("cerrada antes de verla")};
}

// With VC_PICTURES_DIR set: the screen as the trader sees it, the main window under the windows
// open over it and the new one on top, its frame outlined.
void KeepScreen(const std::string& name, QWidget* main, QWidget* opened) {
    if (!std::getenv("VC_PICTURES_DIR")) return;
    if (RealDisplay()) {  // what the X server shows, once the window has been exposed and painted
        RunUntil([&] { return opened->windowHandle() && opened->windowHandle()->isExposed(); }, std::chrono::seconds(2));
        QCoreApplication::processEvents();
        QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QPainter painter(&screen);
        painter.setPen(QColor(0xff, 0x40, 0xff));
        painter.drawRect(opened->frameGeometry().adjusted(0, 0, -1, -1));
        painter.end();
        vc::test::KeepPicture(screen, name.c_str());
        return;
    }
    QImage shot(ScreenSize::Area().size(), QImage::Format_RGB32);
    shot.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&shot);
    painter.drawPixmap(main->geometry().topLeft(), main->grab());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main && w != opened && Counts(w)) painter.drawPixmap(w->geometry().topLeft(), w->grab());
    painter.drawPixmap(opened->geometry().topLeft(), opened->grab());
    painter.setPen(QColor(0xff, 0x40, 0xff));
    painter.drawRect(opened->frameGeometry().adjusted(0, 0, -1, -1));
    painter.end();
    vc::test::KeepPicture(shot, name.c_str());
}

QString TitleOf(const QWidget* w) {
    if (!w->windowTitle().isEmpty()) return w->windowTitle();
    if (auto* menu = qobject_cast<const QMenu*>(w)) {
        QStringList first;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && first.size() < 2) first << a->text().section(u'\t', 0, 0);
        return QStringLiteral("menú: ") + first.join(QStringLiteral(", "));
    }
    return QString::fromLatin1(w->metaObject()->className());
}

// Qt's own dialogs and the chart windows are checked, not walked inside.
bool Walked(const QWidget* w) {
    return !qobject_cast<const ChartWindow*>(w) && !qobject_cast<const QFileDialog*>(w) &&
           !qobject_cast<const QColorDialog*>(w) && !qobject_cast<const QMessageBox*>(w);
}

struct Row {
    Path Reach;
    QString Title;
    QString Class;
    QStringList Faults;
};

class Walk {
public:
    explicit Walk(ChartWindow* main)
        : main_(main),
          tradingShown_(!main->MainTradingHost()->isHidden()),
          leftShown_(main->LeftPanel() && !main->LeftPanel()->isHidden()) {
        for (const auto* legend : main->AllLegends()) collapsed_.push_back(legend->IsCollapsed());
    }

    // Replays the path from the main window; `found` gets what its last press opened (null when it
    // opened nothing, or a press was not there), with the window it was pressed in, while it is
    // shown; everything opened is closed afterwards.
    void Replay(const Path& path, const std::function<void(QWidget* opened, QWidget* opener)>& found) {
        RestoreMain();
        last_ = path;
        revealed_.clear();
        // As a trader's click on it would, the main window is active.
        main_->activateWindow();
        if (!RunUntil([&] { return QApplication::activeWindow() == main_; }, std::chrono::seconds(5))) {
            std::cout << "sin activar: " << Describe(path).toStdString() << " activa "
                      << (QApplication::activeWindow() ? TitleOf(QApplication::activeWindow()).toStdString() : "-")
                      << " modal "
                      << (QApplication::activeModalWidget() ? TitleOf(QApplication::activeModalWidget()).toStdString() : "-")
                      << std::endl;
        }
        const auto before = Shown();
        const auto started = std::chrono::steady_clock::now();
        Step(path, 0, main_, main_, found);
        CloseNew(before);
        if (!RunUntil([&] { return !NewlyShown(before); }, std::chrono::seconds(5)))
            std::cout << "sigue abierta: " << TitleOf(NewlyShown(before)).toStdString() << std::endl;
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(2))
            std::cout << "lento: " << Describe(path).toStdString() << std::endl;
    }

    // Every window found from the main window down to `depth` presses, one row per path.
    std::vector<Row> Explore(int depth) {
        std::vector<Row> rows;
        std::vector<Path> queue;
        Extend({}, main_, queue);
        std::set<QString> walked;
        std::set<QString> revealedOnce;
        std::vector<Path> again;  // each window once more: its later opening
        for (std::size_t next = 0; next < queue.size(); ++next) {
            ++walked_;
            const Path path = queue[next];
            if (LeftAlone(path.back().Label)) continue;
            Replay(path, [&](QWidget* opened, QWidget* opener) {
                if (!opened) {
                    // A press that shows more to press (a tab, an editor) leads on to those.
                    // What several presses show (the side panes once a panel is hidden) is walked once.
                    if (static_cast<int>(path.size()) < depth)
                        for (const Press& more : revealed_) {
                            const QString key = QString::number(path.size()) + u'|' + more.Label + u'|' +
                                                QString::number(more.Rank);
                            if (!revealedOnce.insert(key).second) continue;
                            Path child = path;
                            child.push_back(more);
                            queue.push_back(std::move(child));
                        }
                    return;
                }
                // A window of the program's own class is walked once (one indicator's settings stand
                // for all); Qt's plain classes hold different windows.
                const QString type = QString::fromLatin1(opened->metaObject()->className());
                const QString key = type.startsWith(u'Q') ? type + u'|' + TitleOf(opened) : type;
                rows.push_back({path, TitleOf(opened), QString::fromLatin1(opened->metaObject()->className()),
                                SettledFaults(opened, opener)});
                KeepScreen(picturePrefix_ + std::to_string(rows.size()) + ".png", main_, opened);
                const bool first = walked.insert(key).second;
                if (first && !IsPopup(opened)) again.push_back(path);
                if (static_cast<int>(path.size()) < depth && Walked(opened) && first) Extend(path, opened, queue);
            });
        }
        // Opened again, after the walk has changed what its presses change (chips added, panels
        // moved): its place is checked.
        for (const Path& path : again)
            Replay(path, [&](QWidget* opened, QWidget* opener) {
                if (!opened) return;
                QStringList faults = SettledFaults(opened, opener);
                faults.removeIf([](const QString& fault) { return fault.startsWith(QStringLiteral("botón cortado")); });
                rows.push_back({path, TitleOf(opened) + QStringLiteral(" (otra vez)"),
                                QString::fromLatin1(opened->metaObject()->className()), faults});
                KeepScreen(picturePrefix_ + std::to_string(rows.size()) + "-otra-vez.png", main_, opened);
            });
        return rows;
    }

    QStringList missing_;
    int walked_ = 0;
    std::string picturePrefix_ = "ventana-";

private:
    // Every row starts from the main window as the program opens it: maximised, its panels shown
    // or hidden and its legends folded as they were.
    void RestoreMain() {
        if (main_->isFullScreen()) main_->ToggleFullScreen();
        if (main_->MainTradingHost()->isHidden() == tradingShown_) main_->ToggleTradingPanel();
        if (main_->LeftPanel() && main_->LeftPanel()->isHidden() == leftShown_) main_->ToggleLeftPanel();
        const auto legends = main_->AllLegends();
        for (std::size_t i = 0; i < legends.size() && i < collapsed_.size(); ++i)
            if (legends[i]->IsCollapsed() != collapsed_[i]) legends[i]->ToggleCollapsed();
        // A legend of many rows once unfolded leaves the window taller than the screen: maximised
        // anew.
        if ((!RealDisplay() && !main_->isMaximized()) || main_->frameGeometry() != ScreenSize::Area()) {
            main_->showNormal();
            ShowOverTheScreen(main_);
        }
        if (!RunUntil([&] { return main_->frameGeometry() == ScreenSize::Area(); }, std::chrono::seconds(5)))
            std::cout << "ventana principal en " << Rect(main_->frameGeometry()).toStdString() << " mínimo "
                      << main_->minimumSizeHint().width() << "×" << main_->minimumSizeHint().height() << " tras "
                      << Describe(last_).toStdString() << std::endl;
    }

    static std::vector<Press> Ranked(const std::vector<Pressable>& all) {
        std::vector<Press> ranked;
        std::map<QString, int> seen;
        for (const Pressable& p : all) ranked.push_back({p.Label, seen[p.Label]++});
        return ranked;
    }

    // The path followed by each press of the scope.
    // The rows of a list do alike: the first three of a label are walked, the first of a click.
    static void Extend(const Path& path, QWidget* scope, std::vector<Path>& queue) {
        for (const Press& p : Ranked(PressablesOf(scope))) {
            if (p.Rank >= 3 || (p.Rank >= 1 && p.Label.startsWith(QStringLiteral("clic en ")))) continue;
            Path child = path;
            child.push_back(p);
            queue.push_back(std::move(child));
        }
    }

    static Pressable* Find(std::vector<Pressable>& all, const Press& press) {
        int rank = 0;
        for (Pressable& p : all)
            if (p.Label == press.Label && rank++ == press.Rank) return &p;
        return nullptr;
    }

    void Step(const Path& path, std::size_t at, QWidget* scope, QWidget* opener,
              const std::function<void(QWidget*, QWidget*)>& found) {
        std::vector<Pressable> all = PressablesOf(scope);
        Pressable* press = Find(all, path[at]);
        if (!press) {
            missing_ << Describe(Path(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(at) + 1));
            found(nullptr, opener);
            return;
        }
        const auto before = Shown();
        const std::vector<Press> pressableBefore = Ranked(all);
        const QPointer<QWidget> alive(scope);  // a press may close and delete it
        bool done = false;
        const auto arrived = [&](QWidget* opened) {
            done = true;
            if (!opened) {
                // It showed more in the same window (a tab, an editor): the next press is there.
                if (at + 1 < path.size() && alive && alive->isVisible()) Step(path, at + 1, alive, opener, found);
                else if (at + 1 < path.size()) found(nullptr, opener);
                else {
                    if (alive && alive->isVisible() && !IsPopup(alive))
                        for (const Press& now : Ranked(PressablesOf(alive))) {
                            bool old = false;
                            for (const Press& b : pressableBefore)
                                old = old || (b.Label == now.Label && b.Rank == now.Rank);
                            if (!old) revealed_.push_back(now);
                        }
                    found(nullptr, opener);
                }
                return;
            }
            if (at + 1 == path.size()) found(opened, opener);
            else Step(path, at + 1, opened, IsPopup(opened) ? opener : opened, found);
            CloseNew(before);  // a modal loop under this press ends here
        };
        // A modal dialog runs its own loop inside the press: it is met there.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done) return;
            if (QWidget* opened = NewlyShown(before)) {
                poll.stop();
                arrived(opened);
            }
        });
        poll.start();
        press->Do();
        if (!done) RunUntil([&] { return done || NewlyShown(before); }, std::chrono::milliseconds(100));
        poll.stop();
        if (!done) arrived(NewlyShown(before));
    }

    ChartWindow* main_;
    bool tradingShown_;
    bool leftShown_;
    std::vector<bool> collapsed_;
    std::vector<Press> revealed_;
    Path last_;
};

class AppWindowsOnScreenTest : public ::testing::Test {
protected:
    AppWindowsOnScreenTest() { vc::core::common::AppLog::Configure(folder_.Path() / "logs"); }
    ~AppWindowsOnScreenTest() override {
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        vc::core::common::AppLog::Shutdown();
        // The walk presses every button, the amounts switch among them; the process's later tests
        // start with amounts shown.
        vc::core::common::AmountPrivacy::Set(false);
    }
    // The program's first start in a data folder of its own on this screen, its main window
    // maximised and active.
    ChartWindow* StartMaximised(const std::string& folder) {
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const fs::path data = folder_.Path() / folder / "VeltranoCharts";
        fs::create_directories(data);
        vc::core::legal::LegalAcceptance(data / "legal_acceptance.json").AcceptTerms();
        app_ = std::make_unique<App>(data);
        app_->StartApplication();
        // The windows are built over several turns of the event loop.
        EXPECT_TRUE(RunUntil([&] { return app_->StartupDone(); }));
        ChartWindow* main = app_->Windows().at(0);
        // As the program opens it: inside the screen.
        EXPECT_TRUE(RunUntil([&] { return main->isVisible(); }));
        opened_ = main->frameGeometry();
        ShowOverTheScreen(main);
        EXPECT_TRUE(RunUntil([&] { return main->frameGeometry() == ScreenSize::Area(); }));
        main->activateWindow();
        EXPECT_TRUE(RunUntil([&] { return QApplication::activeWindow() == main; }));
        RunUntil([&] { return main->MainChart()->FramesPainted() > 0; });
        return main;
    }

    const vc::test::ScopedVariable offline_{"VELTRANOCHARTS_OFFLINE", "1"};
    const vc::test::ScopedVariable noAutoConnect_{"QZV_NO_AUTOCONNECT", "1"};
    const vc::test::ThemedApplication theme_;  // the program's look: its sizes are the trader's
    vc::test::TempFolder folder_;
    std::unique_ptr<App> app_;
    QRect opened_;  // the main window's frame as the program showed it
};

void ExpectWhole(const QString& screen, const Path& reach, const QString& title, const QStringList& faults) {
    const std::string line = screen.toStdString() + "  " +
                             (reach.empty() ? std::string("(al abrir)") : Describe(reach).toStdString()) + "  ⇒  " +
                             title.toStdString();
    std::cout << line << (faults.isEmpty() ? "" : "  ✗ ") << faults.join(QStringLiteral("; ")).toStdString() << '\n';
    EXPECT_TRUE(faults.isEmpty()) << line << ": " << faults.join(QStringLiteral("; ")).toStdString();
}

class AppWindowsOnScreenSizes : public AppWindowsOnScreenTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(AppWindowsOnScreenSizes, EveryWindowTheProgramOpensLiesInsideTheScreenWithItsButtonsWhole) {
    const QSize size = GetParam();
    const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    if (RealDisplay() && QGuiApplication::primaryScreen()->geometry().size() != size)
        GTEST_SKIP() << "la pantalla real es de otro tamaño";
    const ScreenSize screen(size.width(), size.height());
    ChartWindow* main = StartMaximised(name.toStdString());
    // Its corner on the screen (a first window as large as the screen opened one pixel off it).
    EXPECT_TRUE(ScreenSize::Area().contains(opened_.topLeft())) << "la ventana principal se abrió en "
                                                                << Rect(opened_).toStdString();
    ExpectWhole(name, {}, main->windowTitle(), SettledFaults(main, nullptr));
    Walk walk(main);
    walk.picturePrefix_ = "ventana-" + name.toStdString() + "-";
    const std::vector<Row> table = walk.Explore(3);
    for (const QString& m : walk.missing_) std::cout << "no encontrado: " << m.toStdString() << '\n';
    std::cout << walk.walked_ << " recorridos\n";
    std::set<QString> titles;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row& row = table[i];
        titles.insert(row.Title);
        ExpectWhole(name + QStringLiteral(" %1").arg(i + 1), row.Reach, row.Title + QStringLiteral(" [") + row.Class + u']',
                    row.Faults);
    }
    // The walk reaches the windows a trader opens every day.
    for (const char* title : {"Preferencias", "Diario de trades", "Griegas de opciones", "Cadena de opciones",
                              "Atajos de teclado", "Conexiones", "Activos favoritos", "Acerca de VeltranoCharts",
                              "Configurar cobertura", "Días de histórico", "Cerrar VeltranoCharts",
                              "ES · evolución del día", "Replay de estrategias · Strong OB",
                              "Comparación Dorade vs niveles propios"})
        EXPECT_TRUE(titles.count(QString::fromUtf8(title))) << title;
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](const QString& t) { return t.startsWith(QStringLiteral("Ajustes · ")); }))
        << "los ajustes de un indicador";
}

// The windows of the view menu that stand on their own (no parent) open below the menu bar of the
// window whose menu asked for them, whichever window the platform holds active by then: on a
// real display the activation follows the window system's focus, which comes later than the click
// (none active right after a window closed, 3 in 11 openings of the strategy replay).
TEST_F(AppWindowsOnScreenTest, AWindowOfItsOwnOpensBelowTheMenuBarOfTheWindowThatAskedWhicheverIsActive) {
    if (RealDisplay()) GTEST_SKIP() << "the screen sizes are the off-screen platform's";
    for (const QSize size : {QSize(1100, 700), QSize(1280, 800)}) {
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        const ScreenSize screen(size.width(), size.height());
        ChartWindow* main = StartMaximised("below-" + at);
        const QMenuBar* bar = main->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        const int foot = bar->mapToGlobal(QPoint(0, bar->height())).y();
        for (const char* entry : {"Comparación gamma", "Replay de estrategias", "Diario de trades", "Griegas de opciones",
                                  "Cadena de opciones"}) {
            std::vector<Pressable> presses;
            AddMenu(main->ViewMenu(), QString(), true, presses);
            const auto press = std::find_if(presses.begin(), presses.end(),
                                            [&](const Pressable& p) { return p.Label.startsWith(QString::fromUtf8(entry)); });
            ASSERT_NE(press, presses.end()) << entry;
            for (const bool active : {true, false}) {
                const auto before = Shown();
                if (active) {
                    main->activateWindow();
                    ASSERT_TRUE(RunUntil([&] { return QApplication::activeWindow() == main; }));
                } else {
                    QApplication::setActiveWindow(nullptr);
                }
                press->Do();
                QWidget* opened = nullptr;
                ASSERT_TRUE(RunUntil([&] { return (opened = NewlyShown(before)) != nullptr; })) << entry;
                const QRect frame = opened->frameGeometry();
                EXPECT_GE(frame.top(), foot) << at << " " << entry << (active ? "" : ", no window active") << ": at "
                                             << Rect(frame).toStdString();
                EXPECT_TRUE(ScreenSize::Area().contains(frame)) << at << " " << entry << ": " << Rect(frame).toStdString();
                CloseNew(before);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

// With VC_PICTURES_DIR set: the screen as it shows now (the window alone off screen).
void KeepScreenNow(const std::string& name, QWidget* window) {
    if (!std::getenv("VC_PICTURES_DIR")) return;
    QCoreApplication::processEvents();
    vc::test::KeepPicture(RealDisplay() ? QGuiApplication::primaryScreen()->grabWindow(0).toImage() : window->grab().toImage(),
                          name.c_str());
}

// The chip row's "+" whole on the screen, and each chip brought whole into sight by the row's
// arrows (never more presses than chips).
void ExpectEveryChipReachable(vc::app::chart::TimeframeChips* chips, const std::string& at) {
    EXPECT_TRUE(ScreenSize::Whole(chips->AddButton())) << at << ": «+» cut";
    const std::vector<QPushButton*> all = chips->Chips();
    for (std::size_t back = 0; back < all.size() && chips->BackButton()->isVisible() && chips->BackButton()->isEnabled(); ++back)
        chips->BackButton()->click();
    for (QPushButton* chip : all) {
        for (std::size_t presses = 0; !chip->isVisible() && presses < all.size(); ++presses) chips->ForwardButton()->click();
        EXPECT_TRUE(ScreenSize::Whole(chip)) << at << ": " << chip->text().toStdString() << " out of reach";
    }
}

// The program as a trader has it (its main window over the whole screen, the left panel folded,
// five chips on the toolbar): a notice from the legend's "+" moves no control in any frame painted
// while it shows, nor once it is gone; the chip row's "+" stays whole and every chip reachable,
// in the main window and in one opened with Archivo → Nueva ventana.
TEST_P(AppWindowsOnScreenSizes, ANoticeMovesNothingAndEveryChipOfTheRowStaysReachable) {
    const QSize size = GetParam();
    const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
    if (RealDisplay() && QGuiApplication::primaryScreen()->geometry().size() != size)
        GTEST_SKIP() << "la pantalla real es de otro tamaño";
    const ScreenSize screen(size.width(), size.height());
    ChartWindow* main = StartMaximised(name + "-toolbar");
    if (main->LeftPanel() && !main->LeftPanel()->isHidden()) main->ToggleLeftPanel();
    vc::app::chart::TimeframeChips* chips = main->MainChips();
    while (chips->Chips().size() < 5) chips->AddMenu()->actions().front()->trigger();
    const auto shields = main->findChildren<vc::app::chart::LoadingShield*>();
    ASSERT_TRUE(RunUntil([&] { return std::none_of(shields.begin(), shields.end(), [](const QWidget* s) { return s->isVisible(); }); }));
    const vc::test::WidgetPlaces before = vc::test::SettledPlacesOf(main);
    KeepScreenNow("barra-" + name + "-cinco-chips.png", main);

    QMenu* menu = main->AllLegends().at(0)->OpenAddMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction* entry : menu->actions())
        if (entry->text() == QStringLiteral("Big Trades")) entry->trigger();
    ASSERT_TRUE(RunUntil([&] { return !main->NoticeText().isEmpty(); }));
    std::vector<std::string> moves;
    int frames = 0;
    const QMetaObject::Connection watch =
        QObject::connect(main->MainChart(), &vc::app::chart::FootprintChartControl::FramePainted, main, [&](double) {
            ++frames;
            for (std::string& move : vc::test::Moved(before, vc::test::PlacesOf(main)))
                moves.push_back("cuadro " + std::to_string(frames) + ": " + move);
        });
    RunUntil([&] { return frames >= 4; }, std::chrono::seconds(5));
    QObject::disconnect(watch);
    KeepScreenNow("barra-" + name + "-aviso.png", main);
    main->NoticeTimer()->start(0);  // its time is up
    ASSERT_TRUE(RunUntil([&] { return main->NoticeText().isEmpty(); }));
    for (std::string& move : vc::test::Moved(before, vc::test::PlacesOf(main))) moves.push_back("después: " + move);
    for (const std::string& move : moves) ADD_FAILURE() << name << ", aviso «Big Trades»: " << move;
    KeepScreenNow("barra-" + name + "-tras-el-aviso.png", main);
    ExpectEveryChipReachable(chips, name);

    std::vector<Pressable> presses = PressablesOf(main);
    const auto open = std::find_if(presses.begin(), presses.end(),
                                   [](const Pressable& p) { return p.Label == QStringLiteral("Archivo › Nueva ventana"); });
    ASSERT_NE(open, presses.end());
    const auto shown = Shown();
    open->Do();
    ChartWindow* second = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        second = qobject_cast<ChartWindow*>(NewlyShown(shown));
        return second && second->MainChart()->FramesPainted() > 0;
    }));
    ASSERT_EQ(second->MainChips()->Chips().size(), 5u);
    ExpectEveryChipReachable(second->MainChips(), name + ", nueva ventana");
    KeepScreenNow("barra-" + name + "-nueva-ventana.png", second);
    CloseNew(shown);
}

INSTANTIATE_TEST_SUITE_P(Screens, AppWindowsOnScreenSizes, ::testing::Values(QSize(1920, 1080), QSize(1280, 800), QSize(1100, 700)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace app_windows_on_screen_test
