#pragma once
namespace platform {
struct ClassInfo;
}
namespace zarvello {
// The reflection table of PlayerInfo (fields and operations by name).
const platform::ClassInfo& playerInfoReflection();
} // namespace zarvello
