/*
 * Puts different kinds of content on the system clipboard, pastes them into a `ComposerInput` and
 * checks whether the host page was offered the clipboard and what the field holds afterwards. The
 * helpers build the clipboard data, a table pairs each kind with the host's answer and the
 * expected result, and one loop runs each row with both paste shortcuts. The page is loaded once,
 * so the loop resets its state before each paste.
 */
#include "FakeAppModel.h"
#include "QmlHarness.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QUrl>

#include <functional>

using marl::test::QmlHarness;

namespace {

// The field as the chat composer sets it up; the host takes what is offered while `take` holds.
const QByteArray kComposerPage = R"(
import QtQuick
import Marl
Rectangle {
    id: page
    property string draft
    property int offers: 0
    property bool take: false
    width: 460
    height: 200
    color: Theme.raised
    ComposerInput {
        objectName: "field"
        x: 20
        y: 20
        width: 420
        text: page.draft
        placeholder: "Ask Marl\u2026"
        focusOnAppear: true
        takesAttachments: true
        canDropAttachments: true
        onEdited: (text) => page.draft = text
        onPasteAttachments: (board) => {
            page.offers += 1
            if (page.take)
                board.taken = true
        }
    }
}
)";

// Returns a new object the caller owns; the test hands it on to the clipboard, which takes
// ownership. The same holds for the two helpers below.
QMimeData *textData(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

// Carries both a URL and a plain text, so there is still something to paste when the host leaves
// the files.
QMimeData *fileData(const QString &path, const QString &text)
{
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    data->setText(text);
    return data;
}

// Has no text at all, only a small picture.
QMimeData *imageData()
{
    auto *data = new QMimeData;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    data->setImageData(image);
    return data;
}

} // namespace

TEST(ComposerPasteClipboard, PastesTextOrOffersTheClipboardToTheHostFirst)
{
    // On another platform plugin the test fails here, before it touches the clipboard.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kComposerPage));
    QQuickItem *area = ui.item(QStringLiteral("chat.composerText"));
    ASSERT_TRUE(ui.waitFor([&] { return area->hasActiveFocus(); }));

    // `data` is a function because each row is pasted twice and the clipboard owns, and later
    // deletes, what it is given. `take` matters only where `offered` is true: the ftp row has a
    // willing host, yet the text is pasted because no offer is made.
    const struct {
        const char *what;
        std::function<QMimeData *()> data;
        bool take;
        bool offered;
        QString pasted; // what the field holds afterwards
    } cases[] = {
        {"a sentence holding an address", [] { return textData(QStringLiteral("see https://example.com today")); }, true, false,
         QStringLiteral("see https://example.com today")},
        {"a lone web address the host leaves", [] { return textData(QStringLiteral("  https://example.com/a  ")); }, false, true,
         QStringLiteral("  https://example.com/a  ")},
        {"a lone web address the host takes", [] { return textData(QStringLiteral("http://example.com")); }, true, true, QString()},
        {"an ftp address", [] { return textData(QStringLiteral("ftp://example.com/file")); }, true, false,
         QStringLiteral("ftp://example.com/file")},
        {"blank text", [] { return textData(QStringLiteral(" \n ")); }, false, true, QStringLiteral(" \n ")},
        {"copied files the host takes", [] { return fileData(QStringLiteral("/tmp/report.pdf"), QStringLiteral("report.pdf")); }, true,
         true, QString()},
        {"copied files the host leaves", [] { return fileData(QStringLiteral("/tmp/report.pdf"), QStringLiteral("report.pdf")); }, false,
         true, QStringLiteral("report.pdf")},
        {"an image", [] { return imageData(); }, true, true, QString()},
    };
    for (const auto &c : cases) {
        for (const bool shiftInsert : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (shiftInsert ? " (Shift+Insert)" : " (Ctrl+V)"));
            // Empties the field first, or the text pasted by the previous round would still be in
            // it.
            ui.root()->setProperty("draft", QString());
            ui.root()->setProperty("take", c.take);
            ui.settle();
            // Replaces the content left by the previous round, so each paste sees its own row's
            // data.
            QGuiApplication::clipboard()->setMimeData(c.data());
            ui.settle();
            // The page's counter runs on through the whole table, reaching 12 after six offered
            // rows with two shortcuts each, so only the difference tells about this paste.
            const int offers = ui.root()->property("offers").toInt();
            if (shiftInsert)
                ui.keyClick(Qt::Key_Insert, Qt::ShiftModifier);
            else
                ui.keyClick(Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(ui.root()->property("offers").toInt() - offers, c.offered ? 1 : 0);
            EXPECT_EQ(area->property("text").toString(), c.pasted);
            // Pasted text must reach the host as an edit too, and content the host took must leave
            // its draft empty.
            EXPECT_EQ(ui.root()->property("draft").toString(), c.pasted);
        }
    }
}
