#include "social/Registration.h"

#include "platform/engine/Reflect.h"
#include "social/FacebookScript.h"

namespace zarvello::social {

void registerSocial() {
    platform::ClassRegistry::add(FacebookScript::table());
}

} // namespace zarvello::social
