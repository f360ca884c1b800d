/*
 * Lends out the stored text or list by reference, falling back to a static empty one that outlives
 * the call.
 */
#include "platform/engine/Value.h"

namespace platform {

const std::string& Value::asString() const {
    static const std::string empty;
    return isString() ? std::get<std::string>(data) : empty;
}

const ValueList& Value::asList() const {
    static const ValueList empty;
    return isList() ? std::get<ValueList>(data) : empty;
}

} // namespace platform
