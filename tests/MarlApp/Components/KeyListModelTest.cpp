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
    struct Case {
        const char *name;
        QStringList from;
        QStringList to;
        QStringList expected;
        int removed;  // rows taken out
        int inserted; // rows put in
        int changes;  // removals and insertions signalled: neighbours go and come together
    };
    const Case cases[] = {
        {"append", {"a", "b"}, {"a", "b", "c"}, {"a", "b", "c"}, 0, 1, 1},
        {"insert at the front", {"a", "b"}, {"z", "a", "b"}, {"z", "a", "b"}, 0, 1, 1},
        {"remove from the middle", {"a", "b", "c"}, {"a", "c"}, {"a", "c"}, 1, 0, 1},
        {"replace one", {"a", "b", "c"}, {"a", "x", "c"}, {"a", "x", "c"}, 1, 1, 2},
        {"reverse", {"a", "b", "c"}, {"c", "b", "a"}, {"c", "b", "a"}, 0, 0, 0},
        {"clear", {"a", "b"}, {}, {}, 2, 0, 1},
        {"from nothing", {}, {"a", "b"}, {"a", "b"}, 0, 2, 1},
        {"duplicates dropped", {"a"}, {"a", "b", "a", "b"}, {"a", "b"}, 0, 1, 1},
        {"unchanged", {"a", "b"}, {"a", "b"}, {"a", "b"}, 0, 0, 0},
        // Another chat opened: the old rows go in one removal, the new come in one insertion.
        {"another list whole", {"a", "b", "c", "d", "e"}, {"v", "w", "x"}, {"v", "w", "x"}, 5, 3, 2},
        {"two runs go", {"a", "b", "c", "d", "e"}, {"a", "d"}, {"a", "d"}, 3, 0, 2},
        {"new rows between kept ones", {"a", "b"}, {"x", "y", "a", "z", "b", "w"}, {"x", "y", "a", "z", "b", "w"}, 0, 4, 3},
        {"moved and new", {"a", "b", "c"}, {"c", "n", "a", "m", "o"}, {"c", "n", "a", "m", "o"}, 1, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setKeys(c.from);
        std::vector<std::pair<QString, QPersistentModelIndex>> kept;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (c.to.contains(c.from.at(row)))
                kept.emplace_back(c.from.at(row), QPersistentModelIndex(model.index(row)));
        }
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        model.setKeys(c.to);
        EXPECT_EQ(shown(model), c.expected);
        EXPECT_EQ(model.keys(), c.expected);
        EXPECT_EQ(model.count(), c.expected.size());
        const auto rows = [](const QSignalSpy &spy) {
            int total = 0;
            for (const QList<QVariant> &change : spy)
                total += change.at(2).toInt() - change.at(1).toInt() + 1;
            return total;
        };
        EXPECT_EQ(rows(removed), c.removed);
        EXPECT_EQ(rows(inserted), c.inserted);
        EXPECT_EQ(removed.size() + inserted.size(), c.changes);
        EXPECT_EQ(reset.size(), 0);
        for (const auto &[key, index] : kept) {
            ASSERT_TRUE(index.isValid()) << key.toStdString();
            EXPECT_EQ(index.data(KeyListModel::KeyRole).toString(), key);
        }
    }
}
