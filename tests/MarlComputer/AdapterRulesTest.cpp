// The pure rules of the adapters: window matching, JPEG sizes, the desktop classification, the
// guard's decision and the catalog's order.
#include "Adapters/ComputerPolicy.h"
#include "Adapters/DesktopState.h"
#include "Adapters/FieldLabels.h"
#include "Adapters/Linux/AtspiFocus.h"
#include "Adapters/Linux/AtspiRoles.h"
#include "Adapters/JPEGEncoder.h"
#include "Adapters/Linux/MRLTaskDisplay.h"
#include "Adapters/PostedInputClock.h"
#include "Adapters/ShownPage.h"
#include "Adapters/UserInputFilter.h"
#include "Adapters/WindowMatch.h"
#include "Adapters/WindowOwners.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QDBusVariant>
#include <QImageReader>
#include <QRandomGenerator>

using namespace marl;
using namespace std::chrono_literals;

// Each row gives candidates and a title, and the index that must win, or none when the choice
// would be a guess. Closeness is tried before the title: one close candidate wins even under
// another title, while a title decides between several close ones or finds a window that was
// resized.
TEST(WindowMatch, BestCandidate)
{
    using C = WindowMatch::Candidate;
    const QRectF frame(100, 100, 400, 300);
    struct Case {
        const char *what;
        std::vector<C> candidates;
        const char *title;
        // Empty means that best must refuse. A refusal is a result of its own here, since taking
        // the wrong window would be worse than taking none.
        std::optional<std::size_t> chosen;
    };
    // The first two rows fix the tolerance. From 100,100 the candidate at 102,98 is 2 points off
    // on both axes and still counts as close; at 102.5 it is half a point too far and, with no
    // title to help, nothing is chosen. A title found on two distant windows chooses neither, and
    // an empty title does not match a window whose title is empty.
    const Case cases[] = {
        {"moved by 2 points", {{QRectF(102, 98, 400, 300), std::nullopt}}, "", 0},
        {"moved by 2.5 points", {{QRectF(102.5, 100, 400, 300), std::nullopt}}, "", std::nullopt},
        {"titled one of two close", {{frame, std::nullopt}, {frame, QStringLiteral("Doc")}}, "Doc", 1},
        {"untitled one of two close", {{frame, QStringLiteral("Doc")}, {frame, std::nullopt}}, "", 1},
        {"resized, unique title", {{QRectF(0, 0, 10, 10), QStringLiteral("Other")}, {QRectF(5, 5, 900, 700), QStringLiteral("Doc")}}, "Doc", 1},
        {"two close, neither titled so", {{frame, QStringLiteral("A")}, {frame, QStringLiteral("B")}}, "Doc", std::nullopt},
        {"one close, other title", {{frame, QStringLiteral("A")}}, "Doc", 0},
        {"the title twice elsewhere", {{QRectF(0, 0, 5, 5), QStringLiteral("Doc")}, {QRectF(9, 9, 5, 5), QStringLiteral("Doc")}}, "Doc", std::nullopt},
        {"nothing close, no title", {{QRectF(0, 0, 5, 5), QStringLiteral("")}}, "", std::nullopt},
        {"no candidates", {}, "Doc", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto match = WindowMatch::best(c.candidates, frame, QString::fromLatin1(c.title));
        // Only the index is compared, so the optional match is first reduced to an optional index;
        // a refusal then compares equal to an expected std::nullopt.
        EXPECT_EQ(match ? std::optional(match->index) : std::nullopt, c.chosen) << c.what;
        // A refused match has no scale, so 1 stands in and the check holds for those rows. For the
        // matched rows it proves that unscaled windows, even a resized one found by its title,
        // report exactly 1.
        EXPECT_EQ(match ? match->scale : 1, 1) << c.what;
    }
}

namespace {

// How toolkits report an X11 frame of `device` pixels in their logical pixels: Qt rounds the place
// and the size, GTK 3 (its frame with the window manager's) rounds outwards.
QRectF reportedByQt(const QRectF &device, double scale)
{
    // Place and size are rounded independently, so the reported right edge can differ from the
    // rounded real one. At 1.25 the window 320,127 1280x960 becomes 256,102 1024x768, because 127
    // / 1.25 is 101.6.
    return QRectF(std::round(device.left() / scale), std::round(device.top() / scale), std::round(device.width() / scale),
                  std::round(device.height() / scale));
}

// The edges are rounded and the size is taken from them, so the size can grow by more than its own
// rounding. At scale 2 the frame 319,107 1282x985 has its edges at 159.5 and 800.5, which become
// 159 and 801: 642 wide, where half of 1282 is 641.
QRectF reportedByGtk(const QRectF &device, double scale)
{
    const double left = std::floor(device.left() / scale);
    const double top = std::floor(device.top() / scale);
    return QRectF(left, top, std::ceil(device.right() / scale) - left, std::ceil(device.bottom() / scale) - top);
}

} // namespace

// Runs each toolkit's rounding at four scales and demands that addressed and best both find the
// window and recover the scale from rounded numbers alone. The second half turns to what must be
// refused: away from scale 1 the title has to agree too, because a scaled likeness in size and
// place is weaker evidence.
TEST(WindowMatch, AProgramThatScalesItsWindowsIsMatchedAndAimedAtItsScale)
{
    using C = WindowMatch::Candidate;
    const QString title = QStringLiteral("Untitled 1 - Mousepad");
    // The X11 window and its decorated frame (a border of 1, a title bar of 20), in the X server's pixels.
    const QRectF window(320, 127, 1280, 960);
    // Comes to 319,107 1282x985: one pixel at each side, 20 above and 5 below. GTK reports this
    // rectangle and Qt the inner one, so a candidate has to carry both.
    const QRectF outer = window.adjusted(-1, -20, 1, 5);
    // A decoy placed first in the list, so that a matcher which simply took the first candidate
    // would return index 0 and fail.
    const C preferences{QRectF(40, 30, 500, 400), QStringLiteral("Preferences"), QRectF(39, 10, 502, 425)};
    struct Toolkit {
        const char *name;
        QRectF (*reports)(const QRectF &, double);
        QRectF reported; // the X11 frame the toolkit's extents stand for
    };
    const Toolkit toolkits[] = {{"Qt", reportedByQt, window}, {"GTK", reportedByGtk, outer}};
    // Scale 1 is the control, where closeness alone is enough. 100.0 / 96 is about 1.04, near
    // enough to 1 that a scale could be mistaken for a small shift.
    for (const double scale : {1.0, 100.0 / 96, 1.25, 2.0}) {
        for (const Toolkit &toolkit : toolkits) {
            const QString what = QStringLiteral("%1 at %2").arg(QString::fromLatin1(toolkit.name)).arg(scale);
            const QRectF frame = toolkit.reports(toolkit.reported, scale);
            const C own{window, title, outer};
            // Both entry points get the same list and have to agree when the title is right; they
            // differ further down, for two windows alike at scale 1.
            for (const auto &chosen : {WindowMatch::addressed({preferences, own}, frame, title), WindowMatch::best({preferences, own}, frame, title)}) {
                // The assertion leaves the test here, so the dereferences below never touch an
                // empty optional.
                ASSERT_TRUE(chosen) << what.toStdString();
                EXPECT_EQ(chosen->index, 1u) << what.toStdString();
                // The bound is tighter than a plain ratio of widths would pass. For GTK at 2 that
                // ratio is 1282 / 642, about 1.9969, which is more than 0.003 away from 2.
                EXPECT_NEAR(chosen->scale, scale, 0.003) << what.toStdString();
                // Every point of the frame lands in the window's pixels where the toolkit has it.
                for (const QPointF &point : {frame.center(), frame.topLeft() + QPointF(2, 2), frame.bottomRight() - QPointF(2, 2)}) {
                    // The points lie 2 points inside the corners, since the outward rounding can
                    // put the reported corner itself just outside the real frame.
                    const QPointF onScreen = WindowMatch::toScreen(point, chosen->scale);
                    EXPECT_TRUE(toolkit.reported.contains(onScreen)) << what.toStdString();
                    // Three pixels leave room for the error that the scale may carry: at 1000
                    // points from the origin, a scale off by 0.003 moves the point by 3 pixels.
                    EXPECT_NEAR(onScreen.x(), point.x() * scale, 3) << what.toStdString();
                    EXPECT_NEAR(onScreen.y(), point.y() * scale, 3) << what.toStdString();
                }
                // The picture of the window is said to be where its frame is.
                EXPECT_TRUE(WindowMatch::close(WindowMatch::fromScreen(toolkit.reported, chosen->scale), frame)) << what.toStdString();
            }
            // The expectations below use its negation: what closeness alone allows at scale 1 has
            // to be refused at every other scale.
            const bool scaled = scale != 1;
            // The same frame titled otherwise is another window; so is the same size elsewhere.
            const C other{window, QStringLiteral("Other"), outer};
            // At scale 1 the frames coincide within the tolerance and the differing title is
            // forgiven. At 1.25 or 2 nothing but a scaled likeness is left, and the wrong title
            // rules it out.
            EXPECT_EQ(WindowMatch::addressed({other}, frame, title).has_value(), !scaled) << what.toStdString();
            EXPECT_EQ(WindowMatch::best({other}, frame, title).has_value(), !scaled) << what.toStdString();
            // Qt adds the program's name to the title on X11.
            const C named{window, title + QStringLiteral(" — Mousepad"), outer};
            EXPECT_TRUE(WindowMatch::addressed({named}, frame, title)) << what.toStdString();
            // An added program name must not loosen the title rule into accepting anything: with
            // an unrelated title the window is again found at scale 1 alone.
            EXPECT_EQ(WindowMatch::addressed({named}, frame, QStringLiteral("Preferences")).has_value(), !scaled) << what.toStdString();
            // The size and title still fit, yet the place is off by 300,200. Refusing it at every
            // scale, 1 included, keeps input from being aimed at a window that is not where the
            // frame says.
            const C elsewhere{window.translated(300, 200), title, outer.translated(300, 200)};
            EXPECT_FALSE(WindowMatch::addressed({elsewhere}, frame, title)) << what.toStdString();
            // Two alike cannot be told apart.
            EXPECT_FALSE(WindowMatch::addressed({own, own}, frame, title)) << what.toStdString();
            // (Close at scale 1, the first titled so is taken, as before.)
            EXPECT_EQ(WindowMatch::best({own, own}, frame, title).has_value(), !scaled) << what.toStdString();
        }
    }
}

// Checks that place and size have to agree on one factor, and that the factor returned is a clean
// one and not the raw ratio of rounded numbers.
TEST(WindowMatch, OneCommonScaleOrNone)
{
    struct Case {
        const char *what;
        QRectF screen;
        QRectF accessible;
        std::optional<double> scale;
    };
    // In the row at 100 dpi the ratios are 263 / 253 = 1.0395 and 277 / 266 = 1.0414, yet the
    // answer has to be exactly 100 / 96 = 1.0417. The refused rows break one condition each: size
    // 2 with place 1.5, a width doubled while the height stays, and a consistent factor of 5 that
    // is simply too large.
    const Case cases[] = {
        {"close", QRectF(101, 99, 400, 300), QRectF(100, 100, 400, 300), 1},
        {"twice, rounding left a 96th off", QRectF(319, 107, 1282, 985), QRectF(159, 53, 642, 493), 2},
        {"Qt at 100 dpi", QRectF(828, 469, 263, 277), QRectF(795, 451, 253, 266), 100.0 / 96},
        {"at the origin", QRectF(0, 0, 1920, 1200), QRectF(0, 0, 960, 600), 2},
        {"moved by 3 points far off", QRectF(1003, 802, 401, 301), QRectF(1000, 800, 400, 300), std::nullopt},
        {"the size at 2, the place at 1.5", QRectF(300, 300, 800, 600), QRectF(200, 200, 400, 300), std::nullopt},
        {"wider only", QRectF(200, 200, 800, 300), QRectF(100, 100, 400, 300), std::nullopt},
        {"five times", QRectF(500, 500, 2000, 1500), QRectF(100, 100, 400, 300), std::nullopt},
        {"no accessibility frame", QRectF(100, 100, 400, 300), QRectF(), std::nullopt},
    };
    for (const Case &c : cases) {
        // The order of arguments matters: the screen's rectangle comes first, so the result is
        // pixels per accessibility point and is above 1 on a scaled desktop.
        const auto scale = WindowMatch::scaleBetween(c.screen, c.accessible);
        // Presence is settled first, because the next line turns both empties into 0 and could not
        // tell a missing scale from a zero one.
        ASSERT_EQ(scale.has_value(), c.scale.has_value()) << c.what;
        // Equality to within a few units in the last place holds the result to the exact step:
        // 1282 / 642 has to come back as 2, not as 1.9969.
        EXPECT_DOUBLE_EQ(scale.value_or(0), c.scale.value_or(0)) << c.what;
    }
    // A window that moved keeps its scale in its size.
    EXPECT_EQ(WindowMatch::sizeScale(QRectF(900, 900, 800, 600), QRectF(100, 100, 400, 300)), 2.0);
    // The width gives 800 / 400 = 2 and the height 300 / 300 = 1, so there is no common factor,
    // whatever the place says.
    EXPECT_EQ(WindowMatch::sizeScale(QRectF(900, 900, 800, 300), QRectF(100, 100, 400, 300)), std::nullopt);
}

// The title source is looked for in steps of falling strength: a frame that agrees, at scale 1 or
// another, then the one window a stale frame lies over, and at last the single window there is.
// With several windows and nothing to separate them, no title is borrowed.
TEST(WindowMatch, AnUnnamedWindowTakesTheTitleOfItsShownWindow)
{
    using C = WindowMatch::Candidate;
    const QRectF kcalc(666, 363, 268, 288);
    // kcalc laid out on a busy machine: its accessibility frame stayed where its window had been.
    const QRectF stale(0, -363, 934, 1014);
    struct Case {
        const char *what;
        std::vector<C> shown;
        QRectF frame;
        std::optional<std::size_t> chosen;
    };
    // The stale frame spans 0 to 934 across and -363 to 651 down, so KCalc at 666,363 lies in it.
    // A second window at 1200,900 lies outside and does not disturb the choice, but one at 10,10
    // lies inside as well and makes it ambiguous. In the scaled row neither window touches the
    // frame; 506 / 253 and 532 / 266 both give 2, and that finds index 1.
    const Case cases[] = {
        {"the frames agree", {{QRectF(0, 0, 50, 50), QStringLiteral("Other")}, {kcalc, QStringLiteral("KCalc")}}, kcalc, 1},
        {"a stale frame over its window", {{kcalc, QStringLiteral("KCalc")}}, stale, 0},
        {"a stale frame over one of two", {{QRectF(1200, 900, 50, 50), QStringLiteral("Other")}, {kcalc, QStringLiteral("KCalc")}},
         stale, 1},
        {"a stale frame over both of two", {{QRectF(10, 10, 50, 50), QStringLiteral("Other")}, {kcalc, QStringLiteral("KCalc")}},
         stale, std::nullopt},
        {"a frame far from its only window", {{kcalc, QStringLiteral("KCalc")}}, QRectF(1500, 1500, 10, 10), 0},
        {"far from both of two", {{QRectF(1200, 900, 50, 50), QStringLiteral("Other")}, {kcalc, QStringLiteral("KCalc")}},
         QRectF(1500, 1500, 10, 10), std::nullopt},
        // Qt scaling kcalc twice on a 192 dpi screen: its frame at half its window's is far from it.
        {"scaled, beside another", {{QRectF(10, 10, 300, 200), QStringLiteral("Other")}, {QRectF(707, 347, 506, 532), QStringLiteral("KCalc")}},
         QRectF(354, 174, 253, 266), 1},
        {"no shown window", {}, stale, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowMatch::titleSource(c.shown, c.frame), c.chosen) << c.what;
}

// Checks how a process with several windows, such as an office suite, is divided among
// applications: a window belongs to what its class claims, otherwise to what the window that owns
// it belongs to, followed up the chain.
TEST(WindowOwners, EachWindowIsTheApplicationItsClassOrItsOwnerNames)
{
    using W = WindowOwners::Window;
    // Stands in for the catalog lookup: it turns a window's class list into an application's
    // identifier. An empty string means that the class claims nothing, which makes the search go
    // on to the owner.
    const auto claim = [](const QStringList &wmClass) {
        for (const QString &cls : wmClass) {
            if (cls == u"libreoffice-writer" || cls == u"libreoffice-calc")
                return cls;
        }
        return QString();
    };
    // Both applications share the first class name, so the claim has to look through the whole
    // list and cannot stop at the first entry.
    const QStringList writer{QStringLiteral("libreoffice"), QStringLiteral("libreoffice-writer")};
    const QStringList calc{QStringLiteral("libreoffice"), QStringLiteral("libreoffice-calc")};
    const QStringList dialog{QStringLiteral("soffice"), QStringLiteral("Soffice")};
    struct Case {
        const char *what;
        std::vector<W> windows;
        std::vector<QString> owners;
        bool sharedForCalc;
    };
    // Each window is its number, its class and its owner's number. In the dialog of a dialog,
    // window 3 leads to 2 and 2 to 1, which is Calc, so all three are Calc's. Owner 99 is not in
    // the list, so that chain ends without a name. The two rows with circles require the walk to
    // end instead of following owners forever.
    const Case cases[] = {
        {"Calc alone with its dialog", {{1, calc, {}}, {2, dialog, 1}}, {QStringLiteral("libreoffice-calc"), QStringLiteral("libreoffice-calc")}, false},
        {"Writer beside Calc, each with a dialog",
         {{1, writer, {}}, {2, calc, {}}, {3, dialog, 2}, {4, dialog, 1}},
         {QStringLiteral("libreoffice-writer"), QStringLiteral("libreoffice-calc"), QStringLiteral("libreoffice-calc"), QStringLiteral("libreoffice-writer")},
         true},
        {"a dialog of a dialog", {{1, calc, {}}, {2, dialog, 1}, {3, dialog, 2}}, {QStringLiteral("libreoffice-calc"), QStringLiteral("libreoffice-calc"), QStringLiteral("libreoffice-calc")}, false},
        {"a dialog whose owner is not the process's", {{1, writer, {}}, {2, dialog, 99}}, {QStringLiteral("libreoffice-writer"), QString()}, true},
        {"dialogs owning each other", {{1, dialog, 2}, {2, dialog, 1}}, {QString(), QString()}, false},
        {"a dialog owned by itself", {{1, dialog, 1}}, {QString()}, false},
        {"no window names an application", {{1, dialog, {}}}, {QString()}, false},
    };
    for (const Case &c : cases) {
        const std::vector<QString> owners = WindowOwners::of(c.windows, claim);
        EXPECT_EQ(owners, c.owners) << c.what;
        // A process counts as shared when some window belongs to a different application. Windows
        // without a name do not make it so by themselves: the rows where no window is claimed
        // expect false, while a single Writer window expects true.
        EXPECT_EQ(WindowOwners::shared(owners, QStringLiteral("libreoffice-calc")), c.sharedForCalc) << c.what;
    }
}

// The evidence is ranked: the selected tab, then the document that reads as showing, then the
// address in the field, and last the fact that there is just one document. A step that fits two
// documents decides nothing.
TEST(ShownPage, TheSelectedTabsDocumentEvenWhenNoneReadsShowing)
{
    using D = ShownPage::Document;
    const QString first = QStringLiteral("http://127.0.0.1:8080/a.html");
    const QString second = QStringLiteral("http://127.0.0.1:8080/b.html");
    struct Case {
        const char *what;
        std::vector<D> documents;
        std::optional<QString> address;
        std::optional<std::size_t> chosen;
    };
    // Each document is whether it shows, whether its tab is selected, and its address. The covered
    // window has no showing document at all, yet its selected tab still gives index 1. When two
    // tabs hold the same address, matching the field cannot separate them and the result is empty,
    // never the first one.
    const Case cases[] = {
        {"the selected tab's, showing", {{false, false, first}, {true, true, second}}, {}, 1},
        {"a covered window: the selected tab's though none shows", {{false, false, first}, {false, true, second}}, {}, 1},
        {"no tab tells: the one showing", {{true, false, first}, {false, false, second}}, {}, 0},
        {"none tells: the one at the field's address", {{false, false, first}, {false, false, second}}, QStringLiteral("127.0.0.1:8080/b.html"), 1},
        {"the field with its scheme and a slash", {{false, false, first}, {false, false, second}}, QStringLiteral("http://127.0.0.1:8080/a.html/"), 0},
        {"two tabs at the field's address", {{false, false, first}, {false, false, first}}, QStringLiteral("127.0.0.1:8080/a.html"), std::nullopt},
        {"nothing tells, not the first", {{false, false, first}, {false, false, second}}, QStringLiteral("example.org"), std::nullopt},
        {"nothing tells, no field", {{false, false, first}, {false, false, second}}, {}, std::nullopt},
        {"two read showing", {{true, false, first}, {true, false, second}}, {}, std::nullopt},
        {"a single document", {{false, false, first}}, {}, 0},
        {"no document", {}, QStringLiteral("127.0.0.1:8080/a.html"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShownPage::choose(c.documents, c.address), c.chosen) << c.what;
    // Without its scheme and slashes the second address is empty too. Two empties must not count
    // as the same page, or a blank field would match a document that has no address.
    EXPECT_FALSE(ShownPage::sameAddress(QString(), QStringLiteral("http:///")));
    // The scheme, the slash at the end and the case of the host's letters make no difference,
    // since an address field may show a shortened form of what the document reports.
    EXPECT_TRUE(ShownPage::sameAddress(QStringLiteral("Example.ORG/x"), QStringLiteral("https://example.org/x/")));
}

// The plan answers two questions at once: which text names each field, and which texts can leave
// the listing because a field already carries them.
TEST(FieldLabels, AFieldTakesTheTextBesideItAndItsOwnLabelIsNotListedTwice)
{
    using F = FieldLabels::Field;
    using T = FieldLabels::Text;
    // Spans 200 to 380 across and 100 to 124 down; the distances in the rows below are measured
    // from these edges.
    const QRectF field(200, 100, 180, 24);
    struct Case {
        const char *what;
        std::vector<F> fields;
        std::vector<T> texts;
        // One entry for each field, in the fields' order, holding an index into texts. The list
        // after it has one entry for each text instead, so the two can differ in length.
        std::vector<std::optional<std::size_t>> labels;
        std::vector<bool> dropped;
    };
    // Left beats above even when it is farther: the text on the left ends at 120, 80 points short
    // of the field, while the one above touches it at 100. A text that ends at 30 is 170 points
    // away and too far. A label serves one field, so the second field goes without. A check box,
    // marked true, may name a field but stays listed, because it is a control that can be pressed.
    const Case cases[] = {
        {"the text on its left", {{"", field}}, {{"Name:", QRectF(120, 102, 60, 20)}}, {0}, {true}},
        {"the text just above its start", {{"", field}}, {{"Name", QRectF(200, 76, 60, 20)}}, {0}, {true}},
        {"the nearer of two", {{"", field}}, {{"Far", QRectF(10, 102, 60, 20)}, {"Near", QRectF(120, 102, 60, 20)}}, {1}, {false, true}},
        {"left wins over above", {{"", field}}, {{"Above", QRectF(200, 80, 60, 20)}, {"Left", QRectF(60, 102, 60, 20)}}, {1}, {false, true}},
        {"too far on the left", {{"", field}}, {{"Name:", QRectF(0, 102, 30, 20)}}, {std::nullopt}, {false}},
        {"another row", {{"", field}}, {{"Name:", QRectF(120, 140, 60, 20)}}, {std::nullopt}, {false}},
        {"on its right", {{"", field}}, {{"(1 of 2)", QRectF(390, 102, 60, 20)}}, {std::nullopt}, {false}},
        {"above, far to the right", {{"", field}}, {{"Other", QRectF(330, 76, 60, 20)}}, {std::nullopt}, {false}},
        {"a named field's own label is not listed again", {{"Name:", field}}, {{"Name:", QRectF(120, 102, 60, 20)}}, {std::nullopt}, {true}},
        {"a named field leaves another text", {{"Name:", field}}, {{"Hint", QRectF(120, 102, 60, 20)}}, {std::nullopt}, {false}},
        {"one label for two fields", {{"", field}, {"", QRectF(200, 130, 180, 24)}}, {{"Name:", QRectF(120, 102, 60, 20)}}, {0, std::nullopt}, {true}},
        {"a field without a frame", {{"", std::nullopt}}, {{"Name:", QRectF(120, 102, 60, 20)}}, {std::nullopt}, {false}},
        {"a check box before the number it turns on stays listed", {{"", field}}, {{"Margin at column:", QRectF(0, 95, 194, 34), true}}, {0}, {false}},
        {"a named field takes no check box", {{"Width", field}}, {{"Width", QRectF(0, 95, 194, 34), true}}, {std::nullopt}, {false}},
    };
    for (const Case &c : cases) {
        const FieldLabels::Plan plan = FieldLabels::plan(c.fields, c.texts);
        EXPECT_EQ(plan.labels, c.labels) << c.what;
        // Checked apart from the labels because the two do not follow from each other: a field
        // with its own name takes no label and still drops the text that repeats it.
        EXPECT_EQ(plan.dropped, c.dropped) << c.what;
    }
}

// Some toolkits report extents relative to their own window, others in screen coordinates. Place
// tells them apart by comparing with the X11 windows of the process, and says unknown when two
// readings are equally likely.
TEST(WindowMatch, WindowRelativeExtentsArePlacedByTheX11Window)
{
    using K = WindowMatch::Placement::Kind;
    using X = WindowMatch::X11Candidate;
    // A window that reports 0,0 is the ambiguous case: it may be relative, or it may really be at
    // the corner of the screen.
    const QRectF atOrigin(0, 0, 355, 498);
    struct Case {
        const char *what;
        QRectF accessible;
        std::vector<X> x11;
        // Screen means that the extents can be used as they are, relative that the origin has to
        // be added to them, and unknown that the frame comes back as it was given and should not
        // be relied on as a place.
        K kind;
        QRectF frame;
        // Where the window's own 0,0 lies on the screen, inside any border or shadow. It stays 0,0
        // unless the extents are relative.
        QPointF origin;
    };
    // A border is inferred from the difference in size: 365 - 355 = 10, so 5 on each side, and the
    // origin is 617 + 5 = 622. Known shadow extents are used directly: 600 + 10 = 610. At scale 2
    // the same sum is doubled, 730 = 2 * (355 + 10). The small square fits twice, with a border of
    // 25 at scale 1 or of 5 pixels at scale 2, so it is unknown. At 1,20 the offset inside the
    // window manager's frame, 160 - 159 and 57 - 37, marks the extents as relative.
    const Case cases[] = {
        {"screen coordinates", QRectF(40, 60, 355, 498), {{QRectF(40, 60, 355, 498), "Calculator", {}}}, K::screen,
         QRectF(40, 60, 355, 498), {}},
        {"relative, a border around it", atOrigin, {{QRectF(617, 264, 365, 508), "Calculator", {}}}, K::relative,
         QRectF(617, 264, 365, 508), QPointF(622, 269)},
        {"relative, the toolkit's shadow", atOrigin, {{QRectF(600, 250, 395, 538), "Calculator", {10, 30, 12, 28}}},
         K::relative, QRectF(600, 250, 395, 538), QPointF(610, 262)},
        {"the title tells two of a size apart", atOrigin,
         {{QRectF(10, 10, 355, 498), "Other", {}}, {QRectF(300, 200, 355, 498), "Calculator", {}}}, K::relative,
         QRectF(300, 200, 355, 498), QPointF(300, 200)},
        {"really at the origin", atOrigin, {{QRectF(0, 0, 355, 498), "Calculator", {}}}, K::relative, QRectF(0, 0, 355, 498),
         {}},
        {"two alike elsewhere", atOrigin, {{QRectF(10, 10, 355, 498), "A", {}}, {QRectF(400, 10, 355, 498), "B", {}}},
         K::unknown, atOrigin, {}},
        {"none of its size elsewhere", atOrigin, {{QRectF(10, 10, 900, 700), "Calculator", {}}}, K::unknown, atOrigin, {}},
        {"no X11 window", atOrigin, {}, K::screen, atOrigin, {}},
        // Maximized, its extents with the window manager's title bar (two alike: Writer and Calc).
        {"maximized with its frame", QRectF(0, 0, 1440, 900),
         {{QRectF(0, 19, 1440, 881), "Writer", {}, QRectF(0, 0, 1440, 900)}, {QRectF(0, 19, 1440, 881), "Calc", {}, QRectF(0, 0, 1440, 900)}},
         K::screen, QRectF(0, 0, 1440, 900), {}},
        // Read at its place inside the window manager's frame (a border of 1, a title bar of 20).
        {"inside its frame", QRectF(1, 20, 355, 498), {{QRectF(160, 57, 355, 498), "Calculator", {}, QRectF(159, 37, 357, 519)}},
         K::relative, QRectF(160, 57, 355, 498), QPointF(160, 57)},
        {"really there", QRectF(1, 20, 355, 498), {{QRectF(1, 20, 355, 498), "Calculator", {}, QRectF(0, 0, 357, 519)}}, K::screen,
         QRectF(1, 20, 355, 498), {}},
        {"another offset than its frame's", QRectF(5, 20, 355, 498),
         {{QRectF(160, 57, 355, 498), "Calculator", {}, QRectF(159, 37, 357, 519)}}, K::screen, QRectF(5, 20, 355, 498), {}},
        // Maximized at GDK_SCALE=2, its extents with the title bar in its logical pixels.
        {"maximized with its frame, scaled", QRectF(0, 0, 960, 600),
         {{QRectF(0, 19, 1920, 1181), "Mousepad", {}, QRectF(0, 0, 1920, 1200)}}, K::screen, QRectF(0, 0, 960, 600), {}},
        {"farther than a frame", QRectF(100, 120, 355, 498),
         {{QRectF(200, 157, 355, 498), "Calculator", {}, QRectF(100, 120, 357, 519)}}, K::screen, QRectF(100, 120, 355, 498), {}},
        // GTK 4 at GDK_SCALE=2: its X11 window is twice the window and its border; the frame and
        // origin come back in its points.
        {"relative at scale 2, a border as wide on every side", atOrigin, {{QRectF(1234, 528, 730, 1016), "Calculator", {}}},
         K::relative, QRectF(617, 264, 365, 508), QPointF(622, 269)},
        {"relative at scale 2, the toolkit's shadow in the server's pixels", atOrigin,
         {{QRectF(1200, 500, 790, 1076), "Calculator", {20, 60, 24, 56}}}, K::relative, QRectF(600, 250, 395, 538), QPointF(610, 262)},
        {"relative at scale 3, no border", atOrigin, {{QRectF(300, 150, 1065, 1494), "Calculator", {}}}, K::relative,
         QRectF(100, 50, 355, 498), QPointF(100, 50)},
        // Twice the size with a border wider below than beside it, and no extents to say so.
        {"scale 2, an uneven border", atOrigin, {{QRectF(1200, 500, 730, 1100), "Calculator", {}}}, K::unknown, atOrigin, {}},
        {"the title tells two of a size apart at scale 2", atOrigin,
         {{QRectF(10, 10, 730, 1016), "Other", {}}, {QRectF(600, 400, 730, 1016), "Calculator", {}}}, K::relative,
         QRectF(300, 200, 365, 508), QPointF(305, 205)},
        // A small square window: a border as wide as itself at 1 or a narrow one at 2.
        {"a small square window at 1 or 2", QRectF(0, 0, 40, 40), {{QRectF(500, 500, 90, 90), "Calculator", {}}}, K::unknown,
         QRectF(0, 0, 40, 40), {}},
    };
    // The same title is asked for in every row, so a row changes its outcome through the
    // rectangles and the candidates' titles alone.
    for (const Case &c : cases) {
        const auto placed = WindowMatch::place(c.accessible, QStringLiteral("Calculator"), c.x11);
        EXPECT_EQ(placed.kind, c.kind) << c.what;
        // The frame is in the toolkit's points, not in pixels: the X11 window at 1234,528 with
        // 730x1016 is expected back as 617,264 with 365x508.
        EXPECT_EQ(placed.frame, c.frame) << c.what;
        EXPECT_EQ(placed.origin, c.origin) << c.what;
    }
}

// When a window gives no extents, its root pane's are taken, and failing those the X11 window that
// alone bears its title. Nothing is guessed from position here, as there is no position to
// compare.
TEST(WindowMatch, WindowsThatReportNoExtentsArePlacedByTheirRootPaneOrTitle)
{
    using K = WindowMatch::Placement::Kind;
    using X = WindowMatch::X11Candidate;
    // All four values at -1 are the mark of a window that reports nothing. The two checks after it
    // keep the mark narrow: a zero rectangle and one partly off the screen at -5,-5 are real
    // reports.
    const QRectF none(-1, -1, -1, -1);
    EXPECT_TRUE(WindowMatch::unreported(none));
    EXPECT_FALSE(WindowMatch::unreported(QRectF(0, 0, 0, 0)));
    EXPECT_FALSE(WindowMatch::unreported(QRectF(-5, -5, 10, 10)));
    const QRectF pane(270, 75, 900, 750);
    // Lies 20 pixels lower than the pane, so the rows can tell which of the two sources the
    // returned frame came from.
    const X mine{QRectF(271, 95, 900, 750), "Console", {}};
    struct Case {
        const char *what;
        std::optional<QRectF> rootPane;
        std::vector<X> x11;
        K kind;
        QRectF frame;
    };
    // A pane that is itself unreported, or has no size, is skipped in favour of the title. At a
    // scale the pane is returned in its own points, 720x438, and not as the X11 window's 1440x876.
    // Two windows of one title, or none, end in unknown with an empty frame.
    const Case cases[] = {
        {"the root pane's extents", pane, {mine}, K::screen, pane},
        {"the root pane at a scale stays in the toolkit's points", QRectF(0, 10, 720, 438),
         {{QRectF(1, 20, 1440, 876), "Console", {}}}, K::screen, QRectF(0, 10, 720, 438)},
        {"no root pane: the window of its title", std::nullopt, {{QRectF(0, 0, 10, 10), "Other", {}}, mine}, K::screen,
         mine.frame},
        {"a root pane without extents", none, {mine}, K::screen, mine.frame},
        {"an empty root pane", QRectF(270, 75, 0, 0), {mine}, K::screen, mine.frame},
        {"two windows of its title", std::nullopt, {mine, {QRectF(600, 95, 300, 200), "Console", {}}}, K::unknown, {}},
        {"no window of its title", std::nullopt, {{QRectF(0, 0, 300, 200), "Other", {}}}, K::unknown, {}},
        {"no X11 window", std::nullopt, {}, K::unknown, {}},
    };
    for (const Case &c : cases) {
        const auto placed = WindowMatch::placeUnreported(c.rootPane, QStringLiteral("Console"), c.x11);
        EXPECT_EQ(placed.kind, c.kind) << c.what;
        EXPECT_EQ(placed.frame, c.frame) << c.what;
        // The extents in use here are screen coordinates already, so there is no offset to add,
        // whichever source supplied them.
        EXPECT_EQ(placed.origin, QPointF()) << c.what;
    }
    // An unnamed window (a plain AWT frame) is the process's only shown window, and nothing among several.
    const X plain{QRectF(1, 20, 398, 175), "Plain", {}};
    // An empty title takes the only window even though that window is called Plain; with a second
    // window beside it the same call has to give up.
    EXPECT_EQ(WindowMatch::placeUnreported(std::nullopt, QString(), {plain}).frame, plain.frame);
    EXPECT_EQ(WindowMatch::placeUnreported(std::nullopt, QString(), {plain, mine}).kind, K::unknown);
}

// A GTK 4 window at scale 2, placed, is then addressed at that scale, so input aims at its points
// times 2 in its X11 window.
TEST(WindowMatch, AWindowRelativeWindowPlacedAtAScaleIsAddressedAtIt)
{
    // Twice 365x508, which is the 355x498 content with a border of 5 points on each side.
    const QRectF x11(1234, 528, 730, 1016);
    const auto placed = WindowMatch::place(QRectF(0, 0, 355, 498), QStringLiteral("Calculator"), {{x11, QStringLiteral("Calculator"), {}}});
    ASSERT_EQ(placed.kind, WindowMatch::Placement::Kind::relative);
    // The placed frame is 617,264 365x508, so every side of the X11 window is exactly twice it.
    // With the origin at 622,269, the point 10,10 in the window is 632,279 on the toolkit's side
    // and 1264,558 in pixels, which is 30,30 inside the X11 window.
    const auto match = WindowMatch::addressed({{x11, QStringLiteral("Calculator")}}, placed.frame, QStringLiteral("Calculator"));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->scale, 2);
    // The button at 10,10 of the drawn window is 2 * (5 + 10) pixels inside the X11 window.
    EXPECT_EQ(WindowMatch::toScreen(placed.origin + QPointF(10, 10), match->scale), x11.topLeft() + QPointF(30, 30));
}

// Decides whether the main content of a window is an area that says nothing about itself. Silent
// and listed areas compete by size, and a silent one has to win outright and be a fair part of the
// window.
TEST(SilentAreas, TheLargestOfWhatAWindowShowsDecides)
{
    const QRectF window(0, 0, 1000, 800);
    const QRectF page(100, 100, 800, 650);
    struct Case {
        const char *what;
        std::vector<QRectF> silent;
        std::vector<QRectF> listed;
        bool largestSilent;
    };
    // The page covers 520000 of the window's 800000 square points and wins. The strip of 1000x40
    // is larger than the 40x40 button, but at 40000 it is only a twentieth of the window. The area
    // at 900,700 counts by what lies inside the window, 100x100, not by its full 800x800. A tie
    // goes to the listed area.
    const std::vector<Case> cases{
        {"a viewer's empty page among its toolbar's buttons", {page}, {QRectF(0, 0, 40, 40), QRectF(40, 0, 40, 40)}, true},
        {"a text area larger than the empty side panel", {QRectF(0, 100, 250, 700)}, {QRectF(250, 100, 750, 700)}, false},
        {"a listed page of the same size", {page}, {page}, false},
        {"an empty strip too small to be the content", {QRectF(0, 760, 1000, 40)}, {QRectF(0, 0, 40, 40)}, false},
        {"an empty area mostly outside the window", {QRectF(900, 700, 800, 800)}, {}, false},
        {"nothing silent", {}, {QRectF(0, 0, 40, 40)}, false},
        {"the largest of two silent areas", {QRectF(0, 0, 100, 100), page}, {QRectF(0, 0, 300, 300)}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(largestIsSilent(window, c.silent, c.listed), c.largestSilent) << c.what;
    // A window without a size gives nothing to measure a share of, so the answer is no even for a
    // large silent area.
    EXPECT_FALSE(largestIsSilent(QRectF(), {page}, {}));
}

// An empty result means that the raw name is a programmer's and should not be shown. The rules
// have to be narrow, as a person's own words can look much like a widget's identifier.
TEST(AtspiRoles, LabelsAndActionsAsAPersonReadsThem)
{
    // A text that is one word said twice is shown once, but 1 2 1 is not a repetition and stays.
    // Identifiers are recognised by several signs together: page-label-entry goes, while e-mail
    // and go-jump stay although they have hyphens, and capitals save Page-Label-Entry. Gtk alone
    // is a word; only with a widget's name joined to it is it dropped.
    const std::pair<const char *, const char *> texts[] = {
        {"GtkButton", ""}, {"GtkSourceView", ""}, {"AdwHeaderBar", ""}, {"7 7", "7"}, {"× ×", "×"}, {"mod mod", "mod"},
        {"Save As", "Save As"}, {"1 2 1", "1 2 1"}, {"Gtk", "Gtk"}, {"Gtk is fine", "Gtk is fine"}, {" Undo ", "Undo"},
        {"page-label-entry", ""}, {"name_entry", ""}, {"edit-clear-symbolic", ""}, {"search-entry-2", ""},
        {"e-mail", "e-mail"}, {"go-jump", "go-jump"}, {"up-to-date list", "up-to-date list"}, {"Page-Label-Entry", "Page-Label-Entry"},
        {"x_", "x_"}, {"snake", "snake"},
    };
    // The texts go through UTF-8 because of the multiplication sign, which takes two bytes there
    // and would read as two characters in Latin-1.
    for (const auto &[raw, shown] : texts)
        EXPECT_EQ(AtspiRoles::readable(QString::fromUtf8(raw)), QString::fromUtf8(shown)) << raw;
    // GTK 4 names an unnamed widget after its class: there a one-word CamelCase name is none.
    const std::tuple<const char *, bool, const char *> gtk4[] = {
        {"EditorSourceView", true, ""}, {"HistoryView", true, ""}, {"GtkImage", true, ""},
        {"EditorSourceView", false, "EditorSourceView"}, {"Undo", true, "Undo"}, {"New Tab", true, "New Tab"},
        {"NORM", true, "NORM"}, {"Ctrl+K", true, "Ctrl+K"}, {"x2", true, "x2"},
    };
    // The flag matters for EditorSourceView, which is hidden under GTK 4 and shown elsewhere. A
    // single capital at the start, capitals throughout, a space or a plus sign each keep a name
    // from looking like a class.
    for (const auto &[raw, isGtk4, shown] : gtk4)
        EXPECT_EQ(AtspiRoles::readable(QString::fromUtf8(raw), isGtk4), QString::fromUtf8(shown)) << raw << " " << isGtk4;
    // Different toolkits' words for pressing end in the same action. Dotted names and the focus
    // action map to nothing, so they are not offered as something to do.
    const std::pair<const char *, const char *> actions[] = {
        {"click", "AXPress"}, {"Press", "AXPress"}, {"ShowMenu", "AXShowMenu"}, {"SetFocus", ""},
        {"clipboard.copy", ""}, {"menu.popup", ""}, {"cal.solve", ""},
    };
    for (const auto &[raw, mapped] : actions)
        EXPECT_EQ(AtspiRoles::axAction(QString::fromLatin1(raw)), QString::fromLatin1(mapped)) << raw;
}

TEST(AtspiRoles, OnlyTheRolesSaidToNeedStatesMapDifferentlyByThem)
{
    // The walk reads states only for the roles said to need them, so every other role has to map
    // the same whatever its states.
    const quint64 editableMultiLine = (quint64(1) << AtspiState::editable) | (quint64(1) << AtspiState::multiLine);
    // The 1 is widened before the shift because states are kept in 64 bits; shifting a plain int
    // by 32 or more would be undefined.
    const quint64 editableOnly = quint64(1) << AtspiState::editable;
    // Goes through the numbers and not the named roles, so a role without a name in the code is
    // checked as well.
    for (quint32 role = 0; role <= 140; ++role) {
        // Compares the mapping without states against three sets: editable with several lines,
        // editable alone, and every bit set. The last one catches a dependence on a state that the
        // other two leave out.
        const bool differs = AtspiRoles::axRole(role, 0) != AtspiRoles::axRole(role, editableMultiLine)
                          || AtspiRoles::axRole(role, 0) != AtspiRoles::axRole(role, editableOnly)
                          || AtspiRoles::axRole(role, 0) != AtspiRoles::axRole(role, ~quint64(0));
        // The check runs one way. A role said to need states that never differs costs a needless
        // read, but one that differs without being said to would be mapped wrongly by the walk.
        if (differs) {
            EXPECT_TRUE(AtspiRoles::roleNeedsStates(role)) << role;
        }
    }
    // An entry, a text, a paragraph (LibreOffice's document) and a combo box do depend on them.
    for (const quint32 role : {quint32(AtspiRole::entry), quint32(AtspiRole::text), quint32(AtspiRole::paragraph),
                               quint32(AtspiRole::comboBox)}) {
        EXPECT_TRUE(AtspiRoles::roleNeedsStates(role)) << role;
        // Without these known roles the sweep above would also pass if no role depended on its
        // states at all. They prove that the difference is there to be found.
        EXPECT_NE(AtspiRoles::axRole(role, 0), AtspiRoles::axRole(role, editableMultiLine)) << role;
    }
}

// Separates events that mean something visible has changed from those that accompany nearly any
// input, such as a button going down or a window becoming active.
TEST(AtspiFocus, TheEventsThatShowAnInputsEffect)
{
    // Builds the five arguments of an accessibility event: the kind, two numbers, a value wrapped
    // as a D-Bus variant, and a property map. The wrapping matters, since that is how the value
    // arrives from the bus.
    const auto text = [](const char *kind, int start, int length, const char *inserted) {
        return QList<QVariant>{QString::fromLatin1(kind), start, length,
                               QVariant::fromValue(QDBusVariant(QString::fromUtf8(inserted))), QVariantMap{}};
    };
    // The same five places for a change of state: the state's name comes first and the first
    // number says whether it was set or cleared.
    const auto state = [](const char *name, int set) {
        return QList<QVariant>{QString::fromLatin1(name), set, 0, QVariant::fromValue(QDBusVariant(0)), QVariantMap{}};
    };
    struct Case {
        const char *what;
        const char *member;
        QList<QVariant> arguments;
        bool shows;
    };
    // An insertion of length 0 changes nothing on the screen, whereas a start of -1 with length 1
    // still counts. Among the states, checked and showing count while pressed, active and the two
    // orientations do not. An event without arguments is taken as a change, so what cannot be
    // judged is not thrown away.
    const Case cases[] = {
        {"a display's new text", "TextChanged", text("insert", -1, 1, "7"), true},
        {"a display cleared", "TextChanged", text("delete", 0, 3, "7×6"), true},
        {"the empty insertion of a text view read for the first time", "TextChanged", text("insert", 0, 0, ""), false},
        {"a name", "PropertyChange", {QStringLiteral("accessible-name"), 0, 0, QVariant::fromValue(QDBusVariant(QStringLiteral("7")))}, true},
        {"children", "ChildrenChanged", {QStringLiteral("add"), 3, 0, QVariant::fromValue(QDBusVariant(0))}, true},
        {"a box checked", "StateChanged", state("checked", 1), true},
        {"a popover shown", "StateChanged", state("showing", 1), true},
        {"a button held down", "StateChanged", state("pressed", 1), false},
        {"a window taking the focus", "StateChanged", state("active", 1), false},
        {"a scroll bar's orientation restated", "StateChanged", state("horizontal", 1), false},
        {"the other orientation", "StateChanged", state("vertical", 0), false},
        {"an event without arguments", "TextChanged", {}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AtspiFocus::showsChange(QString::fromLatin1(c.member), c.arguments), c.shows) << c.what;
}

TEST(JPEGEncoder, FittedSizes)
{
    using S = std::pair<int, int>;
    // The ratio is kept: 1280 / 2880 is 0.444, and 1800 times that is 800.
    EXPECT_EQ(JPEGEncoder::fittedSize(2880, 1800, 1280), S(1280, 800));
    // A picture already under the limit keeps its size; fitting never enlarges.
    EXPECT_EQ(JPEGEncoder::fittedSize(1000, 500, 1280), S(1000, 500));
    EXPECT_EQ(JPEGEncoder::fittedSize(1920, 1080, 1280), S(1280, 720));
    // The height would be 1 * 1280 / 5000 = 0.256 and round to 0, so it is raised to 1. An image
    // with a side of 0 could not be encoded.
    EXPECT_EQ(JPEGEncoder::fittedSize(5000, 1, 1280), S(1280, 1));
    // The same lower bound holds for an empty size, where the ratio would otherwise come from a
    // division by zero.
    EXPECT_EQ(JPEGEncoder::fittedSize(0, 0, 1280), S(1, 1));
    EXPECT_EQ(JPEGEncoder::fittedSize(3, 2, 2), S(2, 1)); // 1.333 rounds to 1
    EXPECT_EQ(JPEGEncoder::fittedSize(4, 3, 2), S(2, 2)); // 1.5 rounds away from zero
}

namespace {

// Random pixels are close to the worst case for JPEG, which saves its bytes on smooth areas; this
// forces the encoder to go through its sizes.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run, so the test cannot pass one time and fail
    // the next.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        // Each row's start is asked for anew because rows in a QImage may be padded. The cast fits
        // this format, which stores a pixel in 32 bits with the top byte set to ff.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | random.generate();
    }
    return image;
}

// Reads the size from the bytes themselves, so a wrong width stated by the encoder shows up. Bytes
// that do not decode leave a null image of size 0x0, and the comparison fails.
QSize decodedSize(const QByteArray &jpeg)
{
    QImage image;
    image.loadFromData(jpeg, "JPEG");
    return image.size();
}

} // namespace

TEST(JPEGEncoder, ShrinksNoiseUntilItFits)
{
    // A plain image fits at once, at its own size.
    QImage plain(1000, 500, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; without the fill the size of the result would
    // depend on what was in memory.
    plain.fill(Qt::white);
    const auto small = JPEGEncoder::encode(plain);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->width, 1000);
    EXPECT_EQ(small->height, 500);
    EXPECT_EQ(decodedSize(small->jpeg), QSize(1000, 500));

    // Noise does not fit at quality 0.25 at 1280 wide, so the size drops by a quarter, truncating,
    // until it does: 1280x720, 960x540, 720x405, 540x303, ...
    const auto shrunk = JPEGEncoder::encode(noise(1280, 720));
    ASSERT_TRUE(shrunk.has_value());
    EXPECT_LE(shrunk->jpeg.size(), JPEGEncoder::maxBytes);
    // Shows that the encoder had to shrink at all; without it the first rung of the ladder below
    // would satisfy the next check.
    EXPECT_LT(shrunk->width, 1280);
    // Each side is three quarters of the one before, cut to a whole number: 405 * 0.75 = 303.75
    // becomes 303, and 303 * 0.75 = 227.25 becomes 227.
    const std::vector<QSize> ladder{{1280, 720}, {960, 540}, {720, 405}, {540, 303}, {405, 227}, {303, 170}};
    // Any rung is accepted, as the exact size at which the noise fits depends on the JPEG library.
    // A size off the ladder would mean different rounding or another step.
    EXPECT_NE(std::find(ladder.begin(), ladder.end(), QSize(shrunk->width, shrunk->height)), ladder.end())
        << shrunk->width << "x" << shrunk->height;
    EXPECT_EQ(decodedSize(shrunk->jpeg), QSize(shrunk->width, shrunk->height));

    // After the sixth size the encoder gives up.
    EXPECT_FALSE(JPEGEncoder::encode(noise(800, 800), 2000).has_value());
    // A null image gives no result, although fittedSize would turn its 0x0 into 1x1; the encoder
    // must not hand out a picture of nothing.
    EXPECT_FALSE(JPEGEncoder::encode(QImage()).has_value());
}

// The conditions are tested in a fixed order, and the first that holds is reported: session, lock,
// lid, then displays. Each row that satisfies two of them shows which one goes first.
TEST(DesktopState, Classification)
{
    using D = DesktopState::Display;
    using S = DesktopState::Session;
    // The first flag says whether the display is built in, the second whether it is asleep.
    const D builtInAwake{true, false}, builtInAsleep{true, true}, externalAwake{false, false}, externalAsleep{false, true};
    struct Case {
        const char *what;
        std::optional<S> session;
        bool lid;
        std::vector<D> displays;
        DesktopCondition expected;
    };
    // A locked session with its displays asleep reports locked. With the lid closed the built-in
    // display does not count even if it reads as awake, so only an external one that is awake
    // makes the desktop available. A session with default values is usable, which keeps unknown
    // facts from blocking work, but no session at all is not.
    const Case cases[] = {
        {"no session", std::nullopt, false, {builtInAwake}, DesktopCondition::notOnConsole},
        {"session not active", S{false, false}, false, {builtInAwake}, DesktopCondition::notOnConsole},
        {"nothing known, built-in awake", S{}, false, {builtInAwake}, DesktopCondition::available},
        {"locked, all asleep", S{true, true}, false, {builtInAsleep, externalAsleep}, DesktopCondition::locked},
        {"lid closed, built-in only", S{true, false}, true, {builtInAwake}, DesktopCondition::lidClosed},
        {"lid closed, external awake", S{true, false}, true, {builtInAsleep, externalAwake}, DesktopCondition::available},
        {"lid closed, external asleep", S{true, false}, true, {externalAsleep}, DesktopCondition::lidClosed},
        {"lid open, all asleep", S{true, false}, false, {builtInAsleep, externalAsleep}, DesktopCondition::displayAsleep},
        {"lid open, no display", S{true, false}, false, {}, DesktopCondition::displayAsleep},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopState::classify(c.session, c.lid, c.displays), c.expected) << c.what;
    // Case does not matter, and neither does the separator: LVDS1 has no hyphen and dsi-0 is in
    // small letters.
    for (const char *name : {"eDP-1", "LVDS1", "dsi-0"})
        EXPECT_TRUE(DesktopState::isBuiltInOutput(QString::fromLatin1(name))) << name;
    // DP-2 is external although eDP-1 is built in, so the names have to be compared from their
    // start and not searched for DP.
    for (const char *name : {"HDMI-1", "DP-2", "screen", "VGA-0"})
        EXPECT_FALSE(DesktopState::isBuiltInOutput(QString::fromLatin1(name))) << name;
}

// The guard stops on an Escape that Marl did not send. A synthetic flag alone does not prove that
// Marl sent it, since other clients can synthesize keys too, so the time of Marl's last post is
// taken into account.
TEST(UserInputFilter, OnlyAnotherEscapeStops)
{
    using K = GuardEvent::Kind;
    // The key is optional because a mouse event has none; the time is in milliseconds on the same
    // scale as the last post.
    const auto event = [](K kind, std::optional<quint16> key, bool synthetic, int atMs) {
        GuardEvent e;
        e.kind = kind;
        e.keyCode = key;
        e.synthetic = synthetic;
        e.at = std::chrono::milliseconds(atMs);
        return e;
    };
    const std::optional<std::chrono::milliseconds> posted = 1000ms;
    struct Case {
        const char *what;
        GuardEvent event;
        std::optional<std::chrono::milliseconds> lastPost;
        bool stops;
    };
    // The window after a post is 250 ms and includes its end: at 1250 the Escape is still Marl's,
    // at 1251 it is another's. An event at 900 lies before the post at 1000 and is forgiven,
    // because an earlier Escape may be read late. Without any post a synthetic Escape cannot be
    // Marl's and stops. Key code 53 is Escape in these rows, and its release never stops.
    const Case cases[] = {
        {"the user's Escape", event(K::keyDown, 53, false, 1010), posted, true},
        {"Marl's Escape", event(K::keyDown, 53, true, 1010), posted, false},
        {"Marl's Escape read after its next post", event(K::keyDown, 53, true, 900), posted, false},
        {"at the edge of the window", event(K::keyDown, 53, true, 1250), posted, false},
        {"another client's Escape later", event(K::keyDown, 53, true, 1251), posted, true},
        {"a synthetic Escape before any post", event(K::keyDown, 53, true, 10), std::nullopt, true},
        {"Escape released", event(K::keyUp, 53, false, 1010), posted, false},
        {"another key", event(K::keyDown, 36, false, 1010), posted, false},
        {"a click", event(K::mouseDown, std::nullopt, false, 1010), posted, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UserInputFilter::decide(c.event, c.lastPost).has_value(), c.stops) << c.what;
    // The rows above ask only whether something stops; this checks the reason given, and that a
    // real Escape needs no earlier post to count.
    EXPECT_EQ(UserInputFilter::decide(event(K::keyDown, 53, false, 0), std::nullopt),
              UserInputFilter::Stop{StopReason::userStop});
}

TEST(PostedInputClock, StampsTheMonotonicTime)
{
    std::chrono::milliseconds now{5};
    // The clock reads the time through this function, and the capture by reference lets the test
    // move it. The variable is declared first so that it outlives the clock that refers to it.
    PostedInputClock clock([&now] { return now; });
    // Empty before the first stamp, not zero: a zero would look like a post at the start of time
    // and could excuse an Escape soon after it.
    EXPECT_FALSE(clock.lastPost().has_value());
    now = 42ms;
    clock.stamp();
    now = 50ms;
    // The stamp holds the moment it was made and does not move on when the time goes from 42 to
    // 50.
    EXPECT_EQ(clock.lastPost(), 42ms);
    EXPECT_EQ(clock.now(), 50ms);
}

// Follows one list from raw applications to the ordered catalog and then to lookups by role. The
// order of roles and the rule for duplicates both affect what an identifier resolves to.
TEST(ComputerPolicy, CatalogOrderAndRoles)
{
    using ComputerPolicy::AppRole;
    using ComputerPolicy::CatalogApp;
    // The entries are out of order on purpose, and the fifth repeats the first one's identifier
    // with another name and the browser flag set.
    std::vector<CatalogApp> apps{
        {QStringLiteral("com.zeta.App"), QStringLiteral("Zeta"), {}, {}, false, {}},
        {QStringLiteral("Com.alpha.App"), QStringLiteral("Alpha"), {}, {}, false, {AppRole::mail}},
        {QStringLiteral("org.web.Browser"), QStringLiteral("Web"), {}, {}, true, {AppRole::defaultBrowser}},
        {QStringLiteral("org.files.Files"), QStringLiteral("Files"), {}, {}, false, {AppRole::fileManager}},
        {QStringLiteral("com.zeta.App"), QStringLiteral("Duplicate"), {}, {}, true, {}},
        {QStringLiteral("org.chat.Chat"), QStringLiteral("Chat"), {}, {}, false, {AppRole::messages}},
        {QStringLiteral("org.chat.Other"), QStringLiteral("Other chat"), {}, {}, false, {AppRole::messages}},
    };
    const auto catalog = ComputerPolicy::Catalog::from(apps);
    // Seven entries give six identifiers. The file manager and the default browser come first, the
    // rest by identifier: by display name Chat would stand before Zeta, but com.zeta.App sorts
    // before org.chat.Chat.
    EXPECT_EQ(catalog.ids, (std::vector<QString>{QStringLiteral("org.files.Files"), QStringLiteral("org.web.Browser"),
                                                 QStringLiteral("Com.alpha.App"), QStringLiteral("com.zeta.App"),
                                                 QStringLiteral("org.chat.Chat"), QStringLiteral("org.chat.Other")}));
    // The first entry of an identifier wins as a whole. The next check shows that the duplicate's
    // browser flag is not merged into it either.
    EXPECT_EQ(catalog.displayName(QStringLiteral("com.zeta.App")), QStringLiteral("Zeta"));
    EXPECT_FALSE(catalog.browsers.contains(QStringLiteral("com.zeta.App")));

    // The designed identifiers read the Linux applications that play their part.
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.apple.finder")), (std::vector<QString>{QStringLiteral("org.files.Files")}));
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.apple.Safari")), (std::vector<QString>{QStringLiteral("org.web.Browser")}));
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.apple.mail")), (std::vector<QString>{QStringLiteral("Com.alpha.App")}));
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.apple.MobileSMS")),
              (std::vector<QString>{QStringLiteral("org.chat.Chat"), QStringLiteral("org.chat.Other")}));
    // Two ways to find nothing: this identifier has a role that no application in the list plays,
    // while the one on the next line has no role at all.
    EXPECT_TRUE(catalog.idsFor(QStringLiteral("com.apple.Terminal")).empty());
    EXPECT_TRUE(catalog.idsFor(QStringLiteral("com.apple.Notes")).empty());
    // An identifier that is in the catalog stands for itself, without going through any role.
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.zeta.App")), (std::vector<QString>{QStringLiteral("com.zeta.App")}));

    struct RoleCase {
        const char *designed;
        std::optional<AppRole> role;
    };
    // Several designed identifiers may share a role, as the terminals and the keyrings do. A
    // browser's identifier leads to whatever the default browser is, and an empty role means that
    // no counterpart is assumed.
    const RoleCase roles[] = {
        {"com.apple.finder", AppRole::fileManager},        {"com.apple.Terminal", AppRole::terminal},
        {"com.googlecode.iterm2", AppRole::terminal},      {"com.apple.systempreferences", AppRole::settings},
        {"com.apple.keychainaccess", AppRole::keyring},    {"com.apple.Passwords", AppRole::keyring},
        {"com.microsoft.VSCode", AppRole::ide},            {"com.apple.dt.Xcode", AppRole::ide},
        {"com.google.Chrome", AppRole::defaultBrowser},    {"com.apple.Notes", std::nullopt},
        {"com.apple.automator", std::nullopt},
    };
    for (const RoleCase &r : roles)
        EXPECT_EQ(ComputerPolicy::roleOf(QString::fromLatin1(r.designed)), r.role) << r.designed;
}

TEST(ComputerPolicy, IdentifierRules)
{
    for (const char *id : {"org.gnome.Nautilus", "firefox-esr", "a", "7zip", "org.kde.dolphin"})
        EXPECT_TRUE(ComputerPolicy::isBundleId(QString::fromLatin1(id))) << id;
    // An identifier starts with a letter or digit, and neither an underscore, a space nor a letter
    // outside ASCII is allowed in it. The conversion is from UTF-8 so that the last row really
    // contains one such letter and not two wrong ones.
    for (const char *id : {"", "-lead", ".lead", "under_score", "with space", "ümlaut"})
        EXPECT_FALSE(ComputerPolicy::isBundleId(QString::fromUtf8(id))) << id;
    // The longest identifier accepted has 155 characters; the next line goes one past it.
    EXPECT_TRUE(ComputerPolicy::isBundleId(QString(155, u'a')));
    EXPECT_FALSE(ComputerPolicy::isBundleId(QString(156, u'a')));
    EXPECT_TRUE(ComputerPolicy::isBlocked(QStringLiteral("com.marlworks.marl.mac")));
    // The block ignores case, so changing the letters' case cannot get round it.
    EXPECT_TRUE(ComputerPolicy::isBlocked(QStringLiteral("COM.MARLWORKS.MARL.MAC")));
    // Shares its beginning with a blocked identifier but goes on with another letter in the same
    // part, so comparing leading characters alone would block too much.
    EXPECT_FALSE(ComputerPolicy::isBlocked(QStringLiteral("com.marlworksx.app")));
}

// The settings allow what the catalog lists, less Marl's own application, so that it cannot be
// made to operate itself.
TEST(ComputerAppSettings, EveryCatalogedAppButTheMakersOwn)
{
    // Replaces the environment for the whole process with a function that lists two applications,
    // so the result does not depend on what is installed on the machine. It has to be in place
    // before the settings are asked.
    ComputerPolicy::setEnvironment({[](const auto &, const auto &) {
                                        return std::vector<ComputerPolicy::CatalogApp>{
                                            {QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), {}, {}, false, {}},
                                            {QStringLiteral("com.marlworks.marl.mac"), QStringLiteral("Marl"), {}, {}, false, {}}};
                                    },
                                    {}});
    const ComputerAppSettings settings;
    EXPECT_EQ(settings.allowed(), std::set<QString>{QStringLiteral("org.example.Editor")});
    EXPECT_TRUE(settings.isAllowed(QStringLiteral("org.example.Editor")));
    EXPECT_FALSE(settings.isAllowed(QStringLiteral("com.marlworks.marl.mac")));
    // What is not in the catalog is not allowed, so a misspelt or uninstalled application is
    // refused and not let through.
    EXPECT_FALSE(settings.isAllowed(QStringLiteral("org.example.Missing")));
    // Puts the empty environment back for the tests that follow. The checks above are EXPECTs,
    // which go on after a failure, so this line is still reached.
    ComputerPolicy::setEnvironment({});
}

TEST(MRLTaskDisplay, CannotBeMadeHere)
{
    const auto display = MRLTaskDisplay::createWithError();
    // The error may be read only when there is no value, so the test has to end here if a display
    // was made after all.
    ASSERT_FALSE(display.has_value());
    // The wording is part of what is checked; a change to the message has to be made here too.
    EXPECT_EQ(display.error(), QStringLiteral("This desktop does not provide the virtual display interface that Marl needs."));
}
