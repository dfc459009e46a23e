#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace marl {

// The service's error body: {"error": {"code": ..., "message": ...}}.
struct BackendErrorBody {
    std::optional<QString> code;    // machine-readable
    std::optional<QString> message; // a sentence for the user

    // None unless the body is a JSON object whose "error" member is an object.
    static std::optional<BackendErrorBody> decode(const QByteArray &body);

    bool operator==(const BackendErrorBody &) const = default;
};

} // namespace marl
