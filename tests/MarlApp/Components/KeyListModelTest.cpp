/*
 * Checks that giving a list model a new set of keys changes only the rows that differ, so views
 * keep their state for the rest. Each case fills a fresh model, takes persistent indexes to the
 * rows that should survive, applies the second list, then compares the contents, the signals sent
 * and where those indexes now point.
 */
#include "Components/KeyListModel.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

using namespace marl;

namespace {

QStringList shown(const KeyListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.data(model.index(row), KeyListModel::KeyRole).toString());
    return out;
}

} // namespace

TEST(KeyListModel, RowsThatStayKeepTheirIdentity)
{
    // The two counts are compared with the number of signals, so each row must come or go in a
    // signal of its own: clearing two rows expects 2. Reversing expects none, as rows must move
    // instead.
    struct Case {
        const char *name;
        QStringList from;
        QStringList to;
        QStringList expected;
        int removed;  // rows taken out
        int inserted; // rows put in
    };
    const Case cases[] = {
        {"append", {"a", "b"}, {"a", "b", "c"}, {"a", "b", "c"}, 0, 1},
        {"insert at the front", {"a", "b"}, {"z", "a", "b"}, {"z", "a", "b"}, 0, 1},
        {"remove from the middle", {"a", "b", "c"}, {"a", "c"}, {"a", "c"}, 1, 0},
        {"replace one", {"a", "b", "c"}, {"a", "x", "c"}, {"a", "x", "c"}, 1, 1},
        {"reverse", {"a", "b", "c"}, {"c", "b", "a"}, {"c", "b", "a"}, 0, 0},
        {"clear", {"a", "b"}, {}, {}, 2, 0},
        {"from nothing", {}, {"a", "b"}, {"a", "b"}, 0, 2},
        {"duplicates dropped", {"a"}, {"a", "b", "a", "b"}, {"a", "b"}, 0, 1},
        {"unchanged", {"a", "b"}, {"a", "b"}, {"a", "b"}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setKeys(c.from);
        std::vector<std::pair<QString, QPersistentModelIndex>> kept;
        for (int row = 0; row < model.rowCount(); ++row) {
            // Reading the key from the case's own list relies on its starting keys being unique,
            // so that list and model rows line up.
            if (c.to.contains(c.from.at(row)))
                kept.emplace_back(c.from.at(row), QPersistentModelIndex(model.index(row)));
        }
        // The spies start after the first fill, so its insertions are not counted.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        model.setKeys(c.to);
        EXPECT_EQ(shown(model), c.expected);
        EXPECT_EQ(model.keys(), c.expected);
        EXPECT_EQ(model.count(), c.expected.size());
        EXPECT_EQ(removed.size(), c.removed);
        EXPECT_EQ(inserted.size(), c.inserted);
        EXPECT_EQ(reset.size(), 0);
        for (const auto &[key, index] : kept) {
            // In the reverse case the index taken for "a" at row 0 must still read "a" once that
            // row is last.
            ASSERT_TRUE(index.isValid()) << key.toStdString();
            EXPECT_EQ(index.data(KeyListModel::KeyRole).toString(), key);
        }
    }
}
