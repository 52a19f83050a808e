/*
 * Starts libsodium through a function-local static, so concurrent first callers wait for a single
 * initialisation and later calls cost little more than a check.
 */
#include "sodium_init.h"

#include <cstdio>
#include <cstdlib>

#include <sodium.h>

namespace lanternby::auth {

void ensureSodium() {
  static const bool ready = [] {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) {
      std::fputs("libsodium could not be initialised\n", stderr);
      std::abort();
    }
    return true;
  }();
  (void)ready;
}

}  // namespace lanternby::auth
