#include "Runtime/Result.h"

namespace marl {

QString Error::message() const
{
    if (const auto *u = userFacing())
        return u->message;
    if (const auto *b = backend())
        return b->message;
    return {};
}

} // namespace marl
