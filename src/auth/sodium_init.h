#pragma once

namespace lanternby::auth {

// sodium_init once per process; a library that cannot start means no secure random source, and the
// process stops.
void ensureSodium();

}  // namespace lanternby::auth
