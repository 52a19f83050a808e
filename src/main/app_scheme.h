// Serves the embedded interface under the application's own scheme (lanternby://app/...).
#pragma once

#include <string>

#include "../platform/shell.h"
#include "asset_table.h"

namespace lanternby::host {

// Decompressed bodies with their content type; byte ranges on request; 404 for anything that is
// not in the table or whose path could leave it. Every response carries the content security policy.
platform::SchemeResponse serveAppScheme(const AssetTable&, const platform::SchemeRequest&,
                                        const std::string& contentSecurityPolicy);

// The body of `content` answering `request`: status, content type, range and length headers.
// Shared by both schemes.
platform::SchemeResponse answerWithBody(const platform::SchemeRequest&, std::string_view contentType,
                                        std::string content);

platform::SchemeResponse notFound();

}  // namespace lanternby::host
