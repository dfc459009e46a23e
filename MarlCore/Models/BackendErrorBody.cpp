#include "Models/BackendErrorBody.h"

#include "Models/LenientJson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace marl {

using namespace Qt::Literals::StringLiterals;

std::optional<BackendErrorBody> BackendErrorBody::decode(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue inner = document.object().value("error"_L1);
    if (!inner.isObject())
        return std::nullopt;
    const QJsonObject o = inner.toObject();
    return BackendErrorBody{lenient::string(o, "code"_L1), lenient::string(o, "message"_L1)};
}

} // namespace marl
