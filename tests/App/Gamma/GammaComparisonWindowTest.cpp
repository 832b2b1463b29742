/*
 * Checks the window that compares the program's own gamma levels with those of an external source,
 * using a small CSV log written to a temporary folder. The window reads the log through
 * GammaComparisonLog, and the tests then inspect its labels, status line and two filter boxes. The
 * first test changes the file and the filters step by step on one window, so its steps depend on
 * their order. The second covers a log file that does not exist.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

#include <fstream>

#include "App/Gamma/GammaComparisonWindow.h"
#include "Core/Gamma/GammaComparisonLog.h"
#include "Support/TempFolder.h"

namespace gamma_comparison_window_test {
namespace {

using vc::app::gamma::GammaComparisonWindow;
using vc::core::gamma::GammaComparisonLog;

// Looks through the labels at every depth below the window for an exact text. It shows that the
// text is present somewhere, not in which card or row.
bool HasLabel(const QWidget& window, const QString& text) {
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->text() == text) return true;
    return false;
}

// Opening the stream truncates the file, so each call puts back the full set of rows whatever was
// there before. The rows include one without the external value and a last line that does not
// parse, and neither may disturb the others.
void WriteFixture(const std::filesystem::path& path) {
    std::ofstream(path) << "snapshot_utc,symbol,expiry,level,own,tanuki,tolerance\n"
                           "2025-03-13T15:30:00,SPX,2025-03-14,Muro de calls (C1),5700,5700,5\n"
                           "2025-03-13T15:30:00,SPX,2025-03-14,Pivote (HVL),5600,5612,5\n"
                           "2025-03-14T15:30:00,SPX,2025-03-14,Muro de calls (C1),5700,5702.5,5\n"
                           "2025-03-14T15:30:00,SPX,2025-03-14,Pivote (HVL),5600,5605.5,5\n"
                           "2025-03-14T15:30:00,SPX,2025-03-21,Muro de puts (P1),5500,5490,5\n"
                           "2025-03-14T15:30:00,SPX,2025-03-14,Abs Gamma (Ab1),5650,,5\n"
                           "2025-03-14T15:35:00,NDX,2025-03-14,Muro de calls (C1),20000,20025,25\n"
                           "línea rota\n";
}

TEST(GammaComparisonWindowTest, ShowsTheSummaryAndTheLatestDownloadOfEachSymbol) {
    vc::test::TempFolder folder;
    const auto path = folder / "gamma-comparison.csv";
    WriteFixture(path);
    GammaComparisonWindow window(std::make_shared<GammaComparisonLog>(path));
    window.show();  // refreshes once shown
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Comparación Dorade vs niveles propios"));
    // The count is by snapshot, symbol and expiry together: SPX gives one on the 13th and two on
    // the 14th, because of its two expiries, and NDX gives one. The broken line adds nothing.
    EXPECT_EQ(window.StatusLine()->text(), QStringLiteral("4 descargas de Dorade registradas"));
    QStringList symbols;
    for (int i = 0; i < window.SymbolChoice()->count(); ++i) symbols << window.SymbolChoice()->itemText(i);
    EXPECT_EQ(symbols, (QStringList{"Todos", "NDX", "SPX"}));
    EXPECT_TRUE(HasLabel(window, QStringLiteral("Resumen")));
    EXPECT_TRUE(HasLabel(window, QStringLiteral("33 %")));   // calls: one identical of three
    // The call rows differ by 0, 2.5 and 25 with tolerances of 5, 5 and 25, so a difference equal
    // to the tolerance still counts as within it. The pivot rows (12 and 5.5 against 5) and the
    // put row (10 against 5) all fall outside.
    EXPECT_TRUE(HasLabel(window, QStringLiteral("100 %")));  // all within one strike step
    EXPECT_TRUE(HasLabel(window, QStringLiteral("SPX · 14/03 15:30")));  // TZ=UTC
    // The difference is the external value minus the own one, 5605.5 - 5600, written with a
    // decimal comma. The lambda runs only when the check fails and then lists every label's text.
    EXPECT_TRUE(HasLabel(window, QStringLiteral("+5,5"))) << [&] {
        QStringList all;
        for (const QLabel* label : window.findChildren<QLabel*>()) all << label->text();
        return all.join(QStringLiteral(" | ")).toStdString();
    }();
    EXPECT_TRUE(HasLabel(window, QString::fromUtf8("\u2013")));      // Ab1 without DORADE's value
    QCoreApplication::processEvents();
    const QImage grab = window.grab().toImage();
    EXPECT_FALSE(grab.isNull());
    // The picture is kept only when the environment variable names a file for it.
    if (const char* out = std::getenv("VC_GAMMA_COMPARISON_PNG")) grab.save(QString::fromLocal8Bit(out));

    window.SymbolChoice()->setCurrentIndex(1);  // NDX
    EXPECT_EQ(window.StatusLine()->text(), QStringLiteral("1 descargas de Dorade registradas"));
    WriteFixture(path);
    // Leaves just the header, so the selected NDX is no longer among the symbols. Refresh must
    // then fall back to the entry for all symbols instead of keeping a filter that has no entry.
    std::ofstream(path) << "snapshot_utc,symbol,expiry,level,own,tanuki,tolerance\n";  // NDX gone
    window.Refresh();
    EXPECT_EQ(window.SymbolChoice()->currentText(), QStringLiteral("Todos"));
    EXPECT_EQ(window.StatusLine()->text(), QStringLiteral("0 descargas de Dorade registradas"));
    EXPECT_TRUE(HasLabel(window, QStringLiteral("Todavía no hay datos para este filtro. Con la fuente Dorade activa se "
                                                "irán acumulando solos.")));

    WriteFixture(path);
    window.PeriodChoice()->setCurrentIndex(0);  // today: the fixture is older
    EXPECT_EQ(window.StatusLine()->text(), QStringLiteral("0 descargas de Dorade registradas"));
    window.close();
}

TEST(GammaComparisonWindowTest, AMissingLogShowsNoDownloads) {
    vc::test::TempFolder folder;
    // The log object can be built on a path with no file behind it, and reading it then yields no
    // rows instead of an error.
    GammaComparisonWindow window(std::make_shared<GammaComparisonLog>(folder / "none.csv"));
    window.Refresh();
    EXPECT_EQ(window.StatusLine()->text(), QStringLiteral("0 descargas de Dorade registradas"));
    GammaComparisonWindow::Open(folder / "none.csv");  // nothing happens for a missing file
}

}  // namespace
}  // namespace gamma_comparison_window_test
