#pragma once

#include "Adapters/Linux/AtspiBus.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marl::test {

// This process's window as a screen reader gets it: over the accessibility bus of the test's
// desktop (testing::TestDesktop), through Qt's real bridge. Every question is asked on another
// thread while this one goes on serving it.
class BusReader : public QObject {
    Q_OBJECT
public:
    struct Node {
        AtspiRef ref;
        QString name;
        quint32 role = 0;
        quint64 states = 0;
        // The Text interface's text, or nothing when the element has none.
        std::optional<QString> text;
        bool has(quint32 state) const { return (states >> state) & 1u; }
    };

    BusReader();
    // False (with the reason) when the bus or this application cannot be reached on it.
    bool ready();
    QString problem() const { return m_problem; }

    Node read(const AtspiRef &ref);
    std::vector<Node> children(const AtspiRef &ref);
    QString description(const AtspiRef &ref);
    // The first showing element with this name (and role, when given), as a reader walks the tree.
    std::optional<Node> find(const QString &name, std::optional<quint32> role = std::nullopt);
    // The element whose state says focused, the deepest one if several do.
    std::optional<Node> focused();
    // The elements of the showing tree in the order a reader walks it.
    std::vector<Node> walk();
    // The names of the elements the focus events so far went to, in order.
    std::vector<QString> focusEvents();
    // The focus events heard so far, and the name of one of them, asked at once (an element
    // that goes, as a list's row scrolled away does, answers no more).
    std::size_t focusEventCount() const { return m_focusPaths.size(); }
    QString focusEventName(std::size_t event);
    void clearEvents() { m_focusPaths.clear(); }

    // Runs the event loop until the condition holds (true) or the time is up.
    static bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10));

private slots:
    void stateChanged(const QDBusMessage &message);

private:
    std::shared_ptr<AtspiBus> m_bus;
    std::optional<AtspiRef> m_root;
    std::vector<AtspiRef> m_focusPaths;
    QString m_problem;
};

} // namespace marl::test
