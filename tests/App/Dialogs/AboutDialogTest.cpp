/*
 * Checks the version and build date the program reports about itself, then the dialog that shows
 * them. The readers get their input straight from tables, where nullopt stands for a value that is
 * not stored. The dialog is compared with whatever AppVersion returns, so these checks hold for
 * any release. Its web link goes through a launcher that the test replaces, so no browser opens.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "App/Dialogs/AboutDialog.h"
#include "App/AppVersion.h"
#include "Support/Pictures.h"
#include "Support/ThemedApplication.h"

using vc::app::AboutDialog;
using vc::app::AppVersion;
using namespace std::chrono;

namespace about_dialog_test {

TEST(AppVersionTest, TheStoredVersionWithoutItsBuildMetadata) {
    using Numeric = std::optional<std::array<int, 3>>;
    // The stored text wins over the number and is cut at its first plus sign: "1.4.2+abc123" gives
    // 1.4.2 even beside 0.1.0. A text that is missing, or empty once cut, falls back to the
    // number's three parts, and with neither the result is a question mark.
    const struct {
        std::optional<std::string_view> Product;
        Numeric Number;
        const char* Text;
    } cases[] = {
        {"1.4.2+abc123", Numeric{{0, 1, 0}}, "1.4.2"},
        {"2.0.0-beta.1+build.5.g1f2e", std::nullopt, "2.0.0-beta.1"},
        {"3.1", Numeric{{9, 9, 9}}, "3.1"},
        {"", Numeric{{1, 2, 3}}, "1.2.3"},
        {"+only.metadata", Numeric{{1, 2, 3}}, "1.2.3"},
        {std::nullopt, Numeric{{0, 1, 0}}, "0.1.0"},
        {std::nullopt, std::nullopt, "?"},
        {"", std::nullopt, "?"},
    };
    for (const auto& k : cases) EXPECT_EQ(AppVersion::Read(k.Product, k.Number), k.Text);
    EXPECT_EQ(AppVersion::Current(), AppVersion::Read());
    EXPECT_EQ(AppVersion::Current().find('+'), std::string::npos);
}

TEST(AppVersionTest, TheBuildDateReadsOnlyAsYearMonthDay) {
    // The form is strict, with two-digit months and days and nothing after them, and the date must
    // exist: 29 February is accepted in 2024 but not in 2025, which is no leap year.
    const struct {
        std::optional<std::string_view> Stored;
        std::optional<year_month_day> Date;
    } cases[] = {
        {"2026-12-17", year{2026} / December / 17},
        {"2024-02-29", year{2024} / February / 29},
        {"2025-02-29", std::nullopt},
        {"2026-2-17", std::nullopt},
        {"17/12/2026", std::nullopt},
        {"2026-12-17 ", std::nullopt},
        {"2026-12-1x", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(AppVersion::ReadBuildDate(k.Stored), k.Date) << k.Stored.value_or("none");
    EXPECT_TRUE(AppVersion::BuildDate());  // this build stores its date
}

TEST(AboutDialogTest, ShowsTheVersionTheDateOrADashTheAuthorAndTheLink) {
    EXPECT_EQ(AboutDialog::BuildDateText(std::nullopt), "—");
    EXPECT_EQ(AboutDialog::BuildDateText(year{2026} / March / 5), "05/03/2026");
    // Only the scheme is dropped for display; the final slash stays.
    EXPECT_EQ(AboutDialog::ShownAddress("https://www.veltranocharts.com/"), "www.veltranocharts.com/");
    EXPECT_EQ(AboutDialog::ShownAddress("veltranocharts.com"), "veltranocharts.com");

    const vc::test::ThemedApplication theme;
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    auto* dialog = new AboutDialog(&owner);
    std::optional<QUrl> opened;
    dialog->SetLauncher([&](const QUrl& url) {
        opened = url;
        return true;
    });
    // open() shows the dialog and returns at once, where exec() would block the test here.
    dialog->open();
    EXPECT_EQ(dialog->windowTitle(), "Acerca de VeltranoCharts");
    EXPECT_EQ(dialog->width(), 560);
    EXPECT_EQ(dialog->findChild<QLabel*>("heroTitle")->text(), "VeltranoCharts");
    EXPECT_EQ(dialog->findChild<QLabel*>("heroSubtitle")->text(), "Operativa profesional en el mercado de derivados");
    EXPECT_EQ(dialog->findChild<QLabel*>("aboutVersion")->text().toStdString(), AppVersion::Current());
    EXPECT_EQ(dialog->findChild<QLabel*>("aboutBuildDate")->text(), AboutDialog::BuildDateText(AppVersion::BuildDate()));
    EXPECT_EQ(dialog->findChild<QLabel*>("aboutAuthor")->text().toStdString(), AppVersion::AuthorLine());
    // The year comes from today's date, so the notice has to follow the calendar.
    EXPECT_TRUE(dialog->findChild<QLabel*>("aboutNotice")->text().contains(QString::number(QDate::currentDate().year())));
    QLabel* link = dialog->WebLink();
    EXPECT_EQ(link->text(), AboutDialog::ShownAddress(QString::fromStdString(std::string(AppVersion::WebAddress()))));
    EXPECT_EQ(link->toolTip(), "Abrir en el navegador");
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    vc::test::KeepPicture(dialog->grab().toImage(), "about-dialog.png");

    QTest::mouseClick(link, Qt::LeftButton);
    // Asserted because the next line dereferences it.
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->toString().toStdString(), AppVersion::WebAddress());
    EXPECT_TRUE(dialog->isVisible());

    dialog->SetLauncher(nullptr);  // no launcher: nothing happens
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());

    EXPECT_TRUE(dialog->CloseButton()->isDefault());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // Escape only hid the dialog, so it is still there to be deleted. Deleting it also takes it
    // off its owner, which then does not delete it a second time.
    delete dialog;
}

}  // namespace about_dialog_test
