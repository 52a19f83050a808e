/*
 * Checks both permission functions against lists of inputs that must pass and inputs that must be
 * refused, so removing one of the listed grants fails a test.
 */
#include "command_permissions.h"

#include <gtest/gtest.h>

namespace lanternby::host {
namespace {

// Names are matched whole and with case, which "AUTH_SESSION" and the empty string check.
// Streaming the name into the expectation shows which one failed.
TEST(CommandPermissions, GrantsTheCapabilityAndNothingElse) {
  for (const char* granted :
       {"auth_session", "auth_forget_session", "auth_sign_moderation_challenge", "event_listen", "event_unlisten",
        "event_emit", "app_version", "open_external_url", "resolve_resource_path", "restart_app", "close_resource",
        "start_window_drag", "update_check", "update_download", "update_install"})
    EXPECT_TRUE(isCommandGranted(granted)) << granted;
  // Exiting the process and the combined download-and-install are not granted; nor is anything unknown.
  for (const char* refused : {"exit_app", "process_exit", "update_download_and_install", "", "AUTH_SESSION", "eval"})
    EXPECT_FALSE(isCommandGranted(refused)) << refused;
}

TEST(CommandPermissions, OpenerTakesOnlyHttpsAddresses) {
  EXPECT_TRUE(isExternalUrlAllowed("https://lanternby.app/community"));
  EXPECT_TRUE(isExternalUrlAllowed("https://"));
  for (const char* refused : {"http://lanternby.app", "HTTPS://lanternby.app", "file:///etc/passwd",
                              "javascript:alert(1)", " https://x", "lanternby://app/index.html"})
    EXPECT_FALSE(isExternalUrlAllowed(refused)) << refused;
}

}  // namespace
}  // namespace lanternby::host
