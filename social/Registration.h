#pragma once
namespace zarvello::social {
// Registers the tables of the social controllers with static state (FacebookScript, Profile) with the
// class registry, so that the driver can read their static flags and instances by class name. The
// app calls it once at start-up, with the other folders' registrations (app/Game.cpp).
void registerSocial();
} // namespace zarvello::social
