#pragma once
// The English name of the country or region a flag code stands for ("FR" → "France"; either
// case; the regional codes "gb-eng", "gb-nir", "gb-sct", "gb-wls" and "kosovo" too), as the flag
// picker shows it. Empty for a code it does not know.

#include <string_view>

namespace zarvello {

std::string_view countryName(std::string_view code);

} // namespace zarvello
