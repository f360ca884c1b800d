/*
 * Hands two class tables to the registry; Profile's is built on the first table() call.
 */
#include "social/Registration.h"

#include "platform/engine/Reflect.h"
#include "social/FacebookScript.h"
#include "social/Profile.h"

namespace zarvello::social {

void registerSocial() {
    platform::ClassRegistry::add(FacebookScript::table());
    platform::ClassRegistry::add(Profile::table());
}

} // namespace zarvello::social
