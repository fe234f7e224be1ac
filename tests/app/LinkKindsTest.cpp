// Every row of the link kinds' table, read by every reader of it: a record of each kind keeps its kind
// through the files, Connection Details offers each kind and brings it back from the last settings,
// the library's side has a connect call for each kind that is not dialled, and the command line writes
// each kind that has a scheme.
#include "link/LinkKinds.h"

#include "app/ConfigFile.h"
#include "app/ConnectionCommands.h"
#include "app/SettingsFile.h"
#include "link/Archive.h"
#include "link/Connect.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/ConnectionUri.h"
#include "link/MbmasterLibrary.h"
#include "scan/DocumentHost.h"

#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <set>

namespace {

const char* nameOf(const LinkKindTraits& t)
{
    return t.jsonName ? t.jsonName : t.label;
}

} // namespace

TEST(LinkKinds, EveryKindKeepsItsKindThroughItsRecordAndTheFiles)
{
    std::set<quint16> marks;
    for (const LinkKindTraits& t : LinkKinds::all()) {
        // Written over a record of every other kind: no flag or mark of that one stays.
        for (const LinkKindTraits& before : LinkKinds::all()) {
            CConnectionSettings s;
            s.setKind(before.kind);
            s.setKind(t.kind);
            ASSERT_EQ(s.kind(), t.kind) << nameOf(t) << " over " << nameOf(before);
            EXPECT_EQ(s.isTcp + s.isTelnet + s.isModem, t.flag ? 1 : 0) << nameOf(t);
            EXPECT_EQ(s.link.padding, t.mark) << nameOf(t);
        }
        if (t.mark != 0) {
            EXPECT_TRUE(marks.insert(t.mark).second) << nameOf(t) << ": a mark of its own";
        }

        CConnectionSettings s;
        s.setKind(t.kind);
        s.name = QStringLiteral("PLC");
        CArchive out;
        s.store(out);
        CConnectionSettings record;
        CArchive in(out.data());
        record.load(in);
        ASSERT_TRUE(in.ok());
        EXPECT_EQ(record.kind(), t.kind) << nameOf(t) << ": connection record";

        CSettingsFile settings;
        settings.lastSettings = s;
        CArchive settingsOut;
        settings.store(settingsOut);
        CSettingsFile settingsBack;
        CArchive settingsIn(settingsOut.data());
        ASSERT_EQ(settingsBack.load(settingsIn), CSettingsFile::Outcome::Loaded) << nameOf(t);
        EXPECT_EQ(settingsBack.lastSettings.kind(), t.kind) << nameOf(t) << ": settings file";

        CConfigFile config;
        config.connections = {s};
        CArchive configOut;
        config.store(configOut);
        CConfigFile configBack;
        CArchive configIn(configOut.data());
        ASSERT_EQ(configBack.load(configIn), CConfigFile::Outcome::Loaded) << nameOf(t);
        ASSERT_EQ(configBack.connections.size(), 1);
        EXPECT_EQ(configBack.connections[0].kind(), t.kind) << nameOf(t) << ": configuration file";
    }
}

// A modem is dialled (DialCall); every other kind has its connect call on the library's side.
TEST(LinkKinds, TheLibraryConnectsEveryKindThatIsNotDialled)
{
    for (const LinkKindTraits& t : LinkKinds::all())
        EXPECT_EQ(CMbmasterLibrary::connects(t.kind), t.kind != LinkKind::Modem) << nameOf(t);
}

// Every kind but a modem is written on the command line by at least one scheme, and each scheme gives
// a record of its kind.
TEST(LinkKinds, EverySchemeParsesToItsKind)
{
    std::set<LinkKind> written;
    for (const LinkScheme& scheme : LinkKinds::schemes()) {
        const QString operand = QLatin1String(scheme.operand) == QLatin1String("DEVICE")
                                    ? QStringLiteral("/dev/ttyUSB0")
                                    : QStringLiteral("plc.example");
        const QString text = QLatin1String(scheme.prefix) + operand;
        CConnectionUri uri;
        QString error;
        ASSERT_TRUE(CConnectionUri::parse(text, uri, error))
            << text.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(uri.settings.kind(), scheme.kind) << scheme.prefix;
        EXPECT_EQ(uri.isSerial(), !LinkKinds::traits(scheme.kind).network) << scheme.prefix;
        if (LinkKinds::traits(scheme.kind).network) {
            EXPECT_EQ(uri.settings.servicePort, LinkKinds::traits(scheme.kind).defaultPort) << scheme.prefix;
        }
        written.insert(scheme.kind);
    }
    for (const LinkKindTraits& t : LinkKinds::all())
        EXPECT_EQ(written.count(t.kind), t.kind == LinkKind::Modem ? 0u : 1u) << nameOf(t);
}

// Each kind is offered by Connection Details with the fields of its row, connects through the
// library's call of its kind (a modem by dialling), and comes back from the last settings.
TEST(LinkKinds, EveryKindIsOfferedConnectsAndComesBackInTheDialog)
{
    FakeLibrary lib;
    lib.lineDevices = {"Modem A"};
    CConnectionList list(lib);
    CDocumentHost host(&list);
    ScriptedPrompter prompter;
    CConnectionCommands commands(list, host, prompter);
    commands.setResolver([](const QString&, quint32& address) {
        address = htonl(0x0A000005);
        return CConnector::Failure::None;
    });
    for (const LinkKindTraits& t : LinkKinds::all()) {
        CConnectDlg dlg;
        commands.prepareConnectDialog(dlg);
        dlg.alias.clear();
        const int index = dlg.indexOf(t.kind);
        ASSERT_GE(index, 0) << nameOf(t) << " is offered";
        dlg.select(index);
        ASSERT_EQ(dlg.linkKind(), t.kind) << nameOf(t);
        const CConnectDlg::Visibility v = dlg.visibility();
        EXPECT_EQ(v.servicePort, t.network) << nameOf(t);
        EXPECT_EQ(v.ipVersion, t.byAddress) << nameOf(t);
        EXPECT_EQ(v.tlsFiles, t.tlsFiles) << nameOf(t);
        EXPECT_EQ(v.reconnect, t.mayReconnect) << nameOf(t);
        EXPECT_EQ(dlg.reconnects(), t.reconnects) << nameOf(t);
        if (t.network) {
            EXPECT_EQ(dlg.servicePort, t.defaultPort) << nameOf(t);
        }
        dlg.address = t.kind == LinkKind::Modem ? QStringLiteral("5551234") : QStringLiteral("plc.example");

        const std::size_t connects = lib.connects.size();
        ASSERT_TRUE(commands.connectWith(dlg)) << nameOf(t);
        if (t.kind == LinkKind::Modem) {
            ASSERT_EQ(lib.dials.size(), 1u);
            EXPECT_EQ(lib.connects.size(), connects) << "a modem is dialled, not connected";
            commands.handleEvent(MB_EVENT_CALL_CONNECTED, 555);
        } else {
            ASSERT_EQ(lib.connects.size(), connects + 1) << nameOf(t);
            EXPECT_EQ(lib.connects.back().linkKind, t.kind) << nameOf(t);
        }
        ASSERT_EQ(list.count(), 1) << nameOf(t);
        EXPECT_EQ(list.connections()[0]->settings().kind(), t.kind) << nameOf(t);
        EXPECT_EQ(commands.lastSettings().kind(), t.kind) << nameOf(t);
        EXPECT_TRUE(commands.closeByName(list.connections()[0]->name())) << nameOf(t);

        CConnectDlg again;
        commands.prepareConnectDialog(again);
        EXPECT_EQ(again.linkKind(), t.kind) << nameOf(t) << " comes back from the last settings";
    }
    EXPECT_TRUE(prompter.messages.isEmpty());
}
