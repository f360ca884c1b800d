#pragma once
// How the game writes a count of coins, gems or any other amount on screen: one form everywhere,
// thousands grouped with the English separator ("2,350", "-1,234,567"), and 0 as "0".

#include <cstdint>
#include <string>

namespace zarvello::core {

std::string amountText(std::int64_t value);

} // namespace zarvello::core
