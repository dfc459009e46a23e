#include "History/Location.h"

#include "History/HistoryJson.h"

namespace marl {

std::optional<Location> Location::decode(const QByteArray &data)
{
    const auto o = historyjson::object(data);
    Location location;
    if (!o || !historyjson::boolean(*o, QStringLiteral("available"), location.available))
        return std::nullopt;
    return location;
}

} // namespace marl
