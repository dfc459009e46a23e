// The views' file choosers where the desktop has no dialog of its own (no platform theme, no
// portal: Qt's widget dialog), finished with the keyboard alone and read over the accessibility
// bus of a private desktop: every control a Tab stop and named, Tab round to the file list again,
// Return on every button, the save dialog's name field reached by Tab, the import's filter by its
// short name, the first chooser in the home folder, not the folder the program started in, and each
// held over the window it was opened from.
#include "Adapters/Linux/AtspiRoles.h"
#include "BusReader.h"
#include "MeetingsUI/MeetingsPageModel.h"
#include "QmlHarness.h"
#include "TestDesktop.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace marl {
namespace {

class FileChooserOverBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME")) << "Qt's own dialog only without a theme";
        ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
        ASSERT_TRUE(folder.isValid());
        for (const char *name : {"Interview.wav", "notes.txt"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("inner")));
    }
    void TearDown() override
    {
        // Qt's accessibility bridge keeps a copy of each key event until the bus's registry has
        // answered for it; a case that ends right after a key would leave those copies behind.
        test::BusReader::spinUntil([] { return false; }, std::chrono::seconds(3));
    }

    // The chooser as the meetings page declares its import or its export.
    ::testing::AssertionResult load(const QByteArray &chooser)
    {
        if (!ui.loadData(QByteArrayLiteral("import QtQuick\nimport Marl\nRectangle {\n width: 600; height: 400\n"
                                           " color: Theme.panel\n property var importFilters: []\n FileChooser {\n"
                                           "  id: chooser\n  objectName: \"chooser\"\n")
                             + chooser + "\n }\n}\n",
                         {{QStringLiteral("importFilters"), QVariant(MeetingsPageModel::importFilters())}}, QSize(600, 400)))
            return ::testing::AssertionFailure() << "the view does not load";
        ui.settle();
        if (!reader.ready())
            return ::testing::AssertionFailure() << reader.problem().toStdString();
        return ::testing::AssertionSuccess();
    }
    QObject *chooser() { return ui.object(QStringLiteral("chooser")); }
    QFileDialog *open()
    {
        QMetaObject::invokeMethod(chooser(), "open");
        QFileDialog *dialog = nullptr;
        test::BusReader::spinUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    dialog = d;
            return dialog && dialog->focusWidget();
        }, std::chrono::seconds(30)); // a dialog made again lists its folder slowly under the sanitizers
        current = dialog;
        return dialog;
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *target = focusWidget();
        ASSERT_TRUE(target) << "a control has the focus";
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // The dialog's own focus widget: the application's is that of the active window, which a
    // desktop without a window manager may leave on the main window.
    QWidget *focusWidget() const { return current ? current->focusWidget() : nullptr; }

    // Tab until the control this predicate wants has the focus, at most once round the dialog.
    bool tabTo(const std::function<bool(QWidget *)> &wanted)
    {
        for (int i = 0; i < 40; ++i) {
            if (focusWidget() && wanted(focusWidget()))
                return true;
            focusedAfter(Qt::Key_Tab);
        }
        ADD_FAILURE() << "Tab never reached the control; it is on "
                      << (focusWidget() ? focusWidget()->objectName().toStdString() : "nothing");
        return false;
    }
    bool tabToNamed(const char *objectName)
    {
        return tabTo([objectName](QWidget *w) { return w->objectName() == QLatin1String(objectName); });
    }
    bool tabToButton(const char *text)
    {
        return tabTo([text](QWidget *w) { return w->property("text").toString().remove(u'&') == QLatin1String(text); });
    }

    // What the reader hears focused after a key: the element of the focus event it sent. (A tree's
    // current cell keeps its focused state after the focus left, so the state misleads.)
    QString focusedAfter(int k, Qt::KeyboardModifiers modifiers = {})
    {
        const std::size_t before = reader.focusEventCount();
        key(k, modifiers);
        if (!test::BusReader::spinUntil([&] { return reader.focusEventCount() > before; }, std::chrono::seconds(5)))
            return QStringLiteral("(no focus event)");
        return reader.focusEventName(reader.focusEventCount() - 1);
    }
    // The choice of the combo box after the "Files of type:" label.
    QString filterName()
    {
        bool after = false;
        for (const test::BusReader::Node &node : reader.walk()) {
            if (node.role == AtspiRole::label && node.name == u"Files of type:")
                after = true;
            else if (after && node.role == AtspiRole::comboBox)
                return node.name;
        }
        return {};
    }
    // What the reader walks, for a failure's message.
    std::string heard()
    {
        QStringList all;
        for (const test::BusReader::Node &node : reader.walk())
            all << QStringLiteral("%1:%2").arg(node.role).arg(node.name);
        return all.join(u", ").toStdString();
    }

    QPointer<QFileDialog> current;
    testing::TestDesktop desktop;
    test::QmlHarness ui;
    test::BusReader reader;
    QTemporaryDir folder;
};

TEST_F(FileChooserOverBus, TheSaveDialogIsFinishedByKeyboardAndReadWhole)
{
    // Started in another folder, as `./marl run` is from the source tree.
    ASSERT_TRUE(QDir::setCurrent(folder.filePath(QStringLiteral("inner"))));
    ASSERT_TRUE(load(R"qml(title: "Export as Markdown"; acceptLabel: "Save"; fileMode: FileChooser.SaveFile
                        defaultSuffix: "md"; nameFilters: ["Markdown (*.md)"])qml"));
    QFileDialog *dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(QDir(dialog->directory()), QDir::home()) << "the first chooser opens in the home folder";
    dialog->setDirectory(folder.path());

    // Every control is named for a reader. Qt names a combo box by its choice on Linux, as
    // readers expect; the label before it says what it chooses.
    for (const auto &[name, role] : std::vector<std::pair<QString, quint32>>{
             {QStringLiteral("Parent folder"), AtspiRole::pushButton},
             {QStringLiteral("Back"), AtspiRole::pushButton},
             {QStringLiteral("New folder"), AtspiRole::pushButton},
             {QStringLiteral("Detail view"), AtspiRole::pushButton},
             {QStringLiteral("Places"), AtspiRole::list},
             {QStringLiteral("File name"), AtspiRole::text},
             {QStringLiteral("Look in:"), AtspiRole::label},
             {QStringLiteral("Files of type:"), AtspiRole::label},
             {QStringLiteral("Save"), AtspiRole::pushButton},
             {QStringLiteral("Cancel"), AtspiRole::pushButton}})
        EXPECT_TRUE(test::BusReader::spinUntil([&] { return reader.find(name, role).has_value(); }, std::chrono::seconds(5)))
            << name.toStdString() << " is not read; the reader walks " << heard();
    EXPECT_TRUE(reader.find(QStringLiteral("Files")).has_value()) << "the file list is named";
    EXPECT_TRUE(test::BusReader::spinUntil([&] { return reader.find(QStringLiteral("inner")).has_value(); }))
        << "a row is read by its name; the reader walks " << heard();
    EXPECT_EQ(filterName(), QStringLiteral("Markdown")) << "the filter by its short name";
    EXPECT_TRUE(std::ranges::none_of(reader.walk(), [](const test::BusReader::Node &n) {
        return (n.role == AtspiRole::pushButton || n.role == AtspiRole::text) && n.name.isEmpty() && n.has(AtspiState::showing);
    })) << "no unnamed button or field: " << heard();

    // The field has the focus as the dialog opens; with a name in it, Save is no longer dimmed.
    ASSERT_EQ(focusWidget()->objectName(), QStringLiteral("fileNameEdit"));
    QTest::keyClicks(focusWidget(), QStringLiteral("draft"));
    // Tab goes through every control and comes round to where it started, the list and the name
    // field among them.
    std::vector<QString> stops;
    QStringList widgets;
    for (int i = 0; i < 30; ++i) {
        stops.push_back(focusedAfter(Qt::Key_Tab));
        widgets << focusWidget()->objectName();
        if (stops.size() > 1 && stops.back() == stops.front())
            break;
    }
    ui.grab(QStringLiteral("chooser-window"));
    const auto reached = [&](const QString &name) { return std::ranges::find(stops, name) != stops.end(); };
    for (const char *name : {"File name", "Parent folder", "New folder", "List view", "Detail view", "Places", "Save",
                             "Cancel", "Markdown"})
        EXPECT_TRUE(reached(QString::fromLatin1(name))) << name << " is no Tab stop; Tab reads "
                                                        << QStringList(stops.begin(), stops.end()).join(u", ").toStdString();
    for (const char *widget : {"lookInCombo", "fileTypeCombo", "sidebar"})
        EXPECT_TRUE(widgets.contains(QLatin1String(widget))) << widget << " is no Tab stop";
    const qsizetype list = widgets.indexOf(QStringLiteral("treeView")) >= 0 ? widgets.indexOf(QStringLiteral("treeView"))
                                                                             : widgets.indexOf(QStringLiteral("listView"));
    ASSERT_GE(list, 0) << "the file list is a Tab stop: " << widgets.join(u", ").toStdString();
    EXPECT_TRUE(stops[std::size_t(list)] == u"Files" || stops[std::size_t(list)] == u"inner")
        << "the list is read by its name or its current row: " << stops[std::size_t(list)].toStdString();
    EXPECT_EQ(stops.back(), stops.front()) << "Tab comes round again: " << widgets.join(u", ").toStdString();

    // Return on a tool button works it: the parent folder, then back.
    ASSERT_TRUE(tabToNamed("toParentButton"));
    key(Qt::Key_Return);
    EXPECT_TRUE(test::BusReader::spinUntil([&] { return QDir(dialog->directory()) == QDir(QFileInfo(folder.path()).absolutePath()); }))
        << dialog->directory().path().toStdString();
    EXPECT_TRUE(dialog->isVisible()) << "Return on a tool button is not the dialog's Save";
    ASSERT_TRUE(tabToNamed("backButton"));
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(test::BusReader::spinUntil([&] { return QDir(dialog->directory()) == QDir(folder.path()); }));

    // The name typed in the field reached by Tab, and Return on Save.
    ASSERT_TRUE(tabToNamed("fileNameEdit"));
    QTest::keyClick(focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focusWidget(), QStringLiteral("interview-notes"));
    ASSERT_TRUE(tabToButton("Save"));
    QSignalSpy accepted(chooser(), SIGNAL(accepted()));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::BusReader::spinUntil([&] { return accepted.count() == 1; }));
    EXPECT_EQ(chooser()->property("selectedFile").toUrl(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("interview-notes.md"))));
}

TEST_F(FileChooserOverBus, TheImportIsChosenByKeyboardAndItsFilterHasAShortName)
{
    ASSERT_TRUE(load(R"qml(title: "Import audio"; acceptLabel: "Import"; fileMode: FileChooser.OpenFile
                        nameFilters: importFilters)qml"));
    QFileDialog *dialog = open();
    ASSERT_TRUE(dialog);
    dialog->setDirectory(folder.path());
    const QString filter = filterName();
    EXPECT_FALSE(filter.isEmpty()) << heard();
    EXPECT_LT(filter.size(), 40) << filter.toStdString();
    EXPECT_FALSE(filter.contains(u'*')) << filter.toStdString();

    // Into the list by Tab, down to the file, and Return on Import.
    ASSERT_TRUE(tabTo([](QWidget *w) { return w->objectName().endsWith(QLatin1String("View")); }));
    QString row;
    for (int i = 0; i < 5 && row != QLatin1String("Interview.wav"); ++i)
        row = focusedAfter(Qt::Key_Down);
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        const auto focus = reader.focused();
        return focus && focus->name == u"Interview.wav";
    })) << "the row the arrows reach is read by its name";
    QSignalSpy accepted(chooser(), SIGNAL(accepted()));
    ASSERT_TRUE(tabToButton("Import"));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::BusReader::spinUntil([&] { return accepted.count() == 1; }));
    EXPECT_EQ(chooser()->property("selectedFile").toUrl(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("Interview.wav"))));

    // Cancel answers Return as well, and the next chooser opens where this one was left.
    dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(QDir(dialog->directory()), QDir(folder.path()));
    QSignalSpy rejected(chooser(), SIGNAL(rejected()));
    ASSERT_TRUE(tabToButton("Cancel"));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::BusReader::spinUntil([&] { return rejected.count() == 1; }));
}

// The window manager keeps the chooser over the window it was opened from: it reads the dialog's
// transient parent once, as the dialog maps, so the window must be named there by then.
TEST_F(FileChooserOverBus, TheChooserIsHeldOverTheWindowItWasOpenedFrom)
{
    ASSERT_TRUE(load(R"qml(title: "Import audio"; acceptLabel: "Import"; fileMode: FileChooser.OpenFile)qml"));
    QFileDialog *dialog = open();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(ui.window());
    // Read as the window manager reads it: over a connection of its own.
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        x, xcb_get_property(x, 0, xcb_window_t(dialog->winId()), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const xcb_window_t owner = reply && xcb_get_property_value_length(reply) == 4
                                   ? *static_cast<const xcb_window_t *>(xcb_get_property_value(reply))
                                   : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    xcb_disconnect(x);
    EXPECT_EQ(owner, xcb_window_t(ui.window()->winId())) << "the dialog is transient for 0x" << std::hex << owner;
    QSignalSpy rejected(chooser(), SIGNAL(rejected()));
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::BusReader::spinUntil([&] { return rejected.count() == 1; }));
}

} // namespace
} // namespace marl
