#pragma once

#include "Broker/ComputerError.h"

namespace marl {

// A request's parameter object with its readers; each reader answers bad_request in the
// parameter's own words when the member has the wrong kind.
class Params {
public:
    Params() = default;
    explicit Params(ComputerJSON::Object members) : m_members(std::move(members)) {}

    const ComputerJSON::Object &members() const { return m_members; }
    const ComputerJSON *member(const QString &name) const;
    bool has(const QString &name) const { return m_members.contains(name); }

    // Missing or null: none; a string of at most `max` characters; else bad_request.
    ComputerResult<std::optional<QString>> optionalString(const QString &name, qsizetype max) const;
    // As optionalString, but missing (or, unless allowEmpty, empty) is "<name> is required.".
    ComputerResult<QString> string(const QString &name, qsizetype max, bool allowEmpty = false) const;
    ComputerResult<std::optional<bool>> boolean(const QString &name) const;
    ComputerResult<std::optional<qint64>> integer(const QString &name) const;
    ComputerResult<std::optional<double>> number(const QString &name) const;

    bool operator==(const Params &) const = default;

private:
    ComputerJSON::Object m_members;
};

} // namespace marl
