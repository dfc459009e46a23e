#pragma once

#include <QMap>
#include <QString>

#include <variant>

namespace marl {

// A control the user sends to a computer task.
struct MarlComputerTaskAction {
    enum class Choice { approve, deny };
    struct Decision {
        QString id; // the decision's approval id
        Choice choice = Choice::approve;
        bool operator==(const Decision &) const = default;
    };
    struct Cancel {
        bool operator==(const Cancel &) const = default;
    };
    struct Resume {
        bool operator==(const Resume &) const = default;
    };

    std::variant<Decision, Cancel, Resume> kind;

    static MarlComputerTaskAction decision(QString id, Choice choice) { return {Decision{std::move(id), choice}}; }
    static MarlComputerTaskAction cancel() { return {Cancel{}}; }
    static MarlComputerTaskAction resume() { return {Resume{}}; }

    const Decision *asDecision() const { return std::get_if<Decision>(&kind); }
    // "decision", "cancel" or "resume": the last segment of the control's request path.
    QString segment() const;
    // The JSON body of the control: {"approvalId", "choice"} for a decision, empty otherwise.
    QMap<QString, QString> body() const;

    bool operator==(const MarlComputerTaskAction &) const = default;
};

QString rawValue(MarlComputerTaskAction::Choice choice);

} // namespace marl
