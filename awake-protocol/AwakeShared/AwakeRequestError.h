#pragma once

#include <QString>

namespace marl {

// A refused request; the message is the sentence for the user.
struct AwakeRequestError {
    QString message;
    bool operator==(const AwakeRequestError &) const = default;
};

} // namespace marl
