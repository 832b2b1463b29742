// The copy-group editor over real connection and copy-group files.

#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "App/Copy/CopyGroupsTab.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Copy/CopyGroupStore.h"
#include "Core/Panel/TradingDestinations.h"
#include "Support/FileText.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"

namespace copy_groups_tab_test {

using vc::app::copy::CopyGroupsTab;
using vc::core::connections::Connection;
using vc::core::connections::ConnectionKind;
using vc::core::copy::CopyGroup;
using vc::core::copy::CopyLink;

// Both kinds get the loopback host and a port, and a Rithmic profile also gets its URL, system,
// user and password. The tests look at these profiles only through their names, which the tab
// offers as accounts.
Connection Profile(std::string name, ConnectionKind kind) {
    Connection c;
    c.Name = std::move(name);
    c.Kind = kind;
    c.Host = "127.0.0.1";
    c.Port = 4001;
    if (kind == ConnectionKind::Rithmic) {
        c.RithmicUrl = "wss://127.0.0.1:4443";
        c.RithmicSystem = "Prueba";
        c.RithmicUser = "usuario";
        c.Password = "clave";
    }
    return c;
}

// A CopyGroup holds its slaves through a shared pointer to a constant vector, so a test that
// compares slaves must dereference the pointer; comparing the pointers would compare addresses.
CopyGroup Group(std::string name, std::string master, std::vector<CopyLink> slaves) {
    return {std::move(name), std::move(master), std::make_shared<const std::vector<CopyLink>>(std::move(slaves))};
}

// The colour is read from the label's palette, so these checks depend on the tab setting it there.
QColor StatusColour(const CopyGroupsTab& tab) { return tab.Status()->palette().color(QPalette::WindowText); }

// Members are destroyed in reverse order: the signal connection goes before the destinations it
// listens to, and the temporary folder goes last, after the stores whose files lie in it.
class CopyGroupsTabTest : public ::testing::Test {
protected:
    CopyGroupsTabTest() {
        // Counts the GroupsChanged signals, so a test can tell how many saves and deletions were
        // announced. Saving straight through groups_ does not raise the count.
        changes_ = destinations_.GroupsChanged.connect([this] { ++changed_; });
        destinations_.Connections = &connections_;
        destinations_.Groups = &groups_;
    }
    // Together with the "IBKR Gateway" choice, which is there without any profile, this gives
    // three accounts. The tests call it before they build the tab.
    void Accounts() {
        connections_.Add(Profile("Cuenta B", ConnectionKind::Rithmic));
        connections_.Add(Profile("Cuenta C", ConnectionKind::Ibkr));
    }
    // Fills the editor: name, master (none: nothing selected) and the slave rows.
    static void Edit(CopyGroupsTab& tab, const std::string& name, std::optional<std::string> master,
                     std::vector<std::optional<std::string>> slaves) {
        tab.NameBox()->setText(QString::fromStdString(name));
        // findText returns -1 for a name that is not in the box, the same index as for no master,
        // so a mistyped name here would act as an empty selection.
        tab.MasterBox()->setCurrentIndex(master ? tab.MasterBox()->findText(QString::fromStdString(*master)) : -1);
        for (const auto& row : tab.SlaveRows()) row.Remove->click();
        // deleteLater only takes effect when an event loop handles it, and none is running here.
        // Sending the deferred deletions now keeps removed widgets from lingering while the new
        // rows are added.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A nullopt slave makes a row with no account chosen; the multiplier is 2 in each row.
        for (const auto& slave : slaves) tab.AddSlaveRow(slave, 2);
    }

    vc::test::TempFolder folder_;
    vc::core::connections::ConnectionStore connections_{folder_ / "connections.json"};
    // The store is given the editor's own upper limit, so both work with the same largest
    // multiplier.
    vc::core::copy::CopyGroupStore groups_{folder_ / "copy_groups.json", CopyGroupsTab::MaxMultiplier};
    vc::core::panel::TradingDestinations destinations_;
    boost::signals2::scoped_connection changes_;
    int changed_ = 0;
};

// A group needs a master and at least one slave, and with no profiles added the gateway is the
// single account, so no valid group can be built yet.
TEST_F(CopyGroupsTabTest, WithFewerThanTwoBrokerConnectionsANewGroupExplainsWhy) {
    CopyGroupsTab tab(destinations_);
    EXPECT_EQ(tab.AccountChoices(), std::vector<std::string>{"IBKR Gateway"});
    EXPECT_EQ(tab.Status()->text().toStdString(), CopyGroupsTab::TooFewConnectionsText);
    EXPECT_EQ(tab.MasterBox()->currentText().toStdString(), "IBKR Gateway");
    EXPECT_FALSE(tab.DeleteButton()->isEnabled());
    // An empty EditingName means the editor holds a new group rather than a saved one, which is
    // also why there is nothing to delete.
    EXPECT_FALSE(tab.EditingName());
    ASSERT_EQ(tab.SlaveRows().size(), 1u);
    EXPECT_EQ(tab.SlaveRows()[0].Account->currentIndex(), -1);
    EXPECT_EQ(tab.SlaveRows()[0].Multiplier->value(), 1);
}

TEST_F(CopyGroupsTabTest, ABadGroupShowsItsFirstProblemInRedAndChangesNothing) {
    Accounts();
    groups_.Save({Group("Uno", "IBKR Gateway", {{"Cuenta B", 1}})});
    CopyGroupsTab tab(destinations_);
    // Without this click the tab would be editing "Uno", the first saved group, and the last case
    // would be a save under its own name instead of a clash.
    tab.NewButton()->click();
    struct Case {
        std::string Name;
        std::optional<std::string> Master;
        std::vector<std::optional<std::string>> Slaves;
        std::string Error;
    };
    // Each case breaks one rule. In the fourth the repeated account is the master itself, listed
    // again as a slave. In the fifth " Uno " loses its outer spaces before the comparison, so it
    // clashes with "Uno" and the message shows the trimmed name.
    for (const Case& c : std::vector<Case>{
             {"  ", "IBKR Gateway", {"Cuenta B"}, "El grupo necesita un nombre"},
             {"Dos", std::nullopt, {"Cuenta B"}, "El grupo necesita una cuenta maestra"},
             {"Dos", "IBKR Gateway", {std::nullopt}, "El grupo necesita al menos una cuenta esclava"},
             {"Dos", "IBKR Gateway", {"Cuenta C", "IBKR Gateway"}, "Una misma cuenta no puede estar dos veces en el grupo"},
             {" Uno ", "Cuenta C", {"Cuenta B"}, "Ya existe un grupo llamado «Uno»"},
         }) {
        Edit(tab, c.Name, c.Master, c.Slaves);
        tab.SaveButton()->click();
        EXPECT_EQ(tab.Status()->text().toStdString(), c.Error) << c.Name;
        EXPECT_EQ(StatusColour(tab), QColor(QStringLiteral("#ff6b6b"))) << c.Name;
    }
    EXPECT_EQ(changed_, 0);
    EXPECT_EQ(tab.WorkingGroups().size(), 1u);
    EXPECT_EQ(groups_.Load().size(), 1u);
}

TEST_F(CopyGroupsTabTest, SavingRenamingAndDeletingKeepTheListAndTheFileInStep) {
    Accounts();
    groups_.Save({Group("Uno", "IBKR Gateway", {{"Cuenta B", 1}}), Group("Dos", "Cuenta B", {{"Cuenta C", 3}})});
    CopyGroupsTab tab(destinations_);
    EXPECT_EQ(tab.EditingName(), "Uno");  // the first group is shown
    EXPECT_TRUE(tab.DeleteButton()->isEnabled());
    EXPECT_EQ(tab.AccountChoices(), (std::vector<std::string>{"IBKR Gateway", "Cuenta B", "Cuenta C"}));

    // A slave left empty is ignored; the group under its own name saves in place.
    tab.AddSlaveRow(std::nullopt, 4);
    // The rows are now Cuenta B x1, an empty one x4 and Cuenta C x5; the empty one must not reach
    // the saved group.
    tab.AddSlaveRow("Cuenta C", 5);
    tab.SaveButton()->click();
    EXPECT_EQ(tab.Status()->text().toStdString(), CopyGroupsTab::SavingText);
    // The write finishes after the click has returned, so the status goes from saving to saved
    // only while the test waits.
    EXPECT_TRUE(vc::test::RunUntil([&] { return tab.Status()->text().toStdString() == CopyGroupsTab::SavedText; }));
    EXPECT_EQ(StatusColour(tab), QColor(Qt::white));
    EXPECT_EQ(changed_, 1);
    // The count includes the master: one master and two slaves make 3, and the empty row adds
    // nothing.
    EXPECT_EQ(tab.GroupList()->item(0)->text().toStdString(), "Uno  (3 cuentas)");

    // Renamed: the same place in the list and in the file.
    tab.NameBox()->setText(QStringLiteral("Primero"));
    // The tab still remembers that it is editing "Uno", so the new name replaces that entry at
    // index 0 instead of adding a third group.
    tab.SaveButton()->click();
    ASSERT_EQ(groups_.Load().size(), 2u);
    EXPECT_EQ(groups_.Load()[0].Name, "Primero");
    EXPECT_EQ(*groups_.Load()[0].Slaves, (std::vector<CopyLink>{{"Cuenta B", 1}, {"Cuenta C", 5}}));
    EXPECT_EQ(groups_.Load()[1].Name, "Dos");
    EXPECT_EQ(tab.GroupList()->currentRow(), 0);
    EXPECT_EQ(tab.EditingName(), "Primero");

    // A new group goes to the end and stays shown.
    tab.NewButton()->click();
    Edit(tab, "Tres", "Cuenta C", {"IBKR Gateway"});
    tab.SaveButton()->click();
    EXPECT_EQ(groups_.Load().back().Name, "Tres");
    EXPECT_EQ(tab.GroupList()->currentRow(), 2);
    EXPECT_EQ(changed_, 3);

    // Deleting at once shows the first remaining group, and an empty new one after the last.
    tab.DeleteButton()->click();
    // "Tres" is gone and "Primero" is shown. The next two clicks delete "Primero" and then "Dos",
    // which leaves the editor on an empty new group.
    EXPECT_EQ(groups_.Load().size(), 2u);
    EXPECT_EQ(tab.EditingName(), "Primero");
    tab.DeleteButton()->click();
    tab.DeleteButton()->click();
    EXPECT_TRUE(groups_.Load().empty());
    EXPECT_FALSE(tab.EditingName());
    EXPECT_FALSE(tab.DeleteButton()->isEnabled());
    EXPECT_TRUE(tab.NameBox()->text().isEmpty());
    // Three saves and three deletions, one signal for each.
    EXPECT_EQ(changed_, 6);
}

// The saved group is in use at once; a write that fails is said in the tab (its writer tries again
// with the next change).
TEST_F(CopyGroupsTabTest, AWriteThatFailsShowsTheErrorAndTheGroupStaysInUse) {
    Accounts();
    // A plain file stands where the store needs a folder, so copy_groups.json cannot be created
    // below it.
    vc::test::WriteAll(folder_ / "bloqueo", "no es una carpeta");
    vc::core::copy::CopyGroupStore blocked(folder_ / "bloqueo" / "copy_groups.json", CopyGroupsTab::MaxMultiplier);
    // The store is swapped before the tab is built, so the tab starts from the blocked store,
    // which has no groups.
    destinations_.Groups = &blocked;
    CopyGroupsTab tab(destinations_);
    Edit(tab, "Uno", "IBKR Gateway", {"Cuenta B"});
    tab.SaveButton()->click();
    ASSERT_TRUE(vc::test::RunUntil(
        [&] { return tab.Status()->text().startsWith(QStringLiteral("No se pudieron guardar los grupos: ")); }))
        << tab.Status()->text().toStdString();
    // Only the start of the message is fixed; the rest must at least name the path that failed.
    EXPECT_NE(tab.Status()->text().toStdString().find("bloqueo"), std::string::npos) << tab.Status()->text().toStdString();
    EXPECT_EQ(StatusColour(tab), QColor(QStringLiteral("#ff6b6b")));
    EXPECT_EQ(changed_, 1);
    ASSERT_EQ(tab.WorkingGroups().size(), 1u);
    EXPECT_EQ(tab.WorkingGroups()[0].Name, "Uno");
    // Load returns the group although nothing reached the disk, so it answers from what the store
    // holds in memory.
    EXPECT_EQ(blocked.Load().size(), 1u);
    EXPECT_EQ(vc::test::ReadAll(folder_ / "bloqueo"), "no es una carpeta");

    // The tab is still open, and its next save goes to the new store, so it looks up
    // destinations_.Groups when saving. The pointer also leaves the local store before that store
    // is destroyed.
    destinations_.Groups = &groups_;
    tab.SaveButton()->click();
    EXPECT_TRUE(vc::test::RunUntil([&] { return tab.Status()->text().toStdString() == CopyGroupsTab::SavedText; }));
    EXPECT_EQ(groups_.Load().size(), 1u);
    EXPECT_EQ(changed_, 2);
}

}  // namespace copy_groups_tab_test
