#include "Broker/Params.h"

#include "Runtime/Text.h"

namespace marl {

const ComputerJSON *Params::member(const QString &name) const
{
    const auto it = m_members.find(name);
    return it == m_members.end() ? nullptr : &it->second;
}

ComputerResult<std::optional<QString>> Params::optionalString(const QString &name, qsizetype max) const
{
    const ComputerJSON *value = member(name);
    if (!value || value->isNull())
        return std::optional<QString>();
    const QString *text = value->string();
    if (!text)
        return fail(ComputerError::badRequest(name + QStringLiteral(" must be a string.")));
    if (text->size() > max && text::exceedsGraphemes(*text, max))
        return fail(ComputerError::badRequest(name + QStringLiteral(" is too long.")));
    return std::optional<QString>(*text);
}

ComputerResult<QString> Params::string(const QString &name, qsizetype max, bool allowEmpty) const
{
    auto text = optionalString(name, max);
    if (!text)
        return fail(text.error());
    if (!*text || (!allowEmpty && (*text)->isEmpty()))
        return fail(ComputerError::badRequest(name + QStringLiteral(" is required.")));
    return **text;
}

ComputerResult<std::optional<bool>> Params::boolean(const QString &name) const
{
    const ComputerJSON *value = member(name);
    if (!value || value->isNull())
        return std::optional<bool>();
    if (const auto b = value->boolValue())
        return std::optional<bool>(*b);
    return fail(ComputerError::badRequest(name + QStringLiteral(" must be true or false.")));
}

ComputerResult<std::optional<qint64>> Params::integer(const QString &name) const
{
    const ComputerJSON *value = member(name);
    if (!value || value->isNull())
        return std::optional<qint64>();
    if (const auto i = value->intValue())
        return std::optional<qint64>(*i);
    return fail(ComputerError::badRequest(name + QStringLiteral(" must be a whole number.")));
}

ComputerResult<std::optional<double>> Params::number(const QString &name) const
{
    const ComputerJSON *value = member(name);
    if (!value || value->isNull())
        return std::optional<double>();
    if (const auto d = value->doubleValue())
        return std::optional<double>(*d);
    return fail(ComputerError::badRequest(name + QStringLiteral(" must be a number.")));
}

} // namespace marl
