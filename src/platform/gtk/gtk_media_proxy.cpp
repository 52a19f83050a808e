// The local HTTP form of the host's schemes: http://asset.localhost/<percent-encoded path> for local
// files, http://asset.localhost/app/<path> for the embedded interface.
//
// WebKitGTK's media player streams only http(s) and blob: addresses, never a custom scheme, so the
// audio and video elements of the pages cannot play asset:// or lanternby:// files. The web context is given an HTTP
// proxy for plain http: this small server on loopback, which hands every request to the host as one
// for the scheme "http"; the host answers "asset.localhost" as it answers its own schemes and refuses
// every other address. Loopback addresses bypass it, so a local service is reached directly.
// The pages' policy already allows http://asset.localhost for media and images and no other plain
// http: origin but the loopback service's.
#include <libsoup/soup.h>

#include "gtk_internal.h"

namespace lanternby::platform {

namespace {

void onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  auto* proxy = static_cast<GtkMediaProxy*>(data);
  // A proxy receives the whole address; the host decides what it serves and refuses the rest.
  char* uri = g_uri_to_string(soup_server_message_get_uri(message));
  SchemeRequest request;
  request.uri = uri ? uri : "";
  g_free(uri);
  const char* method = soup_server_message_get_method(message);
  request.method = method ? method : "GET";
  if (const char* range = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Range"))
    request.range = range;
  SchemeResponse answer = proxy->delegate().onSchemeRequest("http", request);

  soup_server_message_set_status(message, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (auto& [name, value] : answer.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") != 0)
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (request.method == "HEAD") {
    // The length of what a GET would send.
    for (auto& [name, value] : answer.headers) {
      if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0)
        soup_message_headers_set_content_length(headers, g_ascii_strtoll(value.c_str(), nullptr, 10));
    }
    return;
  }
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  soup_server_message_set_response(message, answer.contentType.c_str(), SOUP_MEMORY_COPY, nullptr, 0);
  soup_message_body_append_bytes(soup_server_message_get_response_body(message), bytes);
  g_bytes_unref(bytes);
}

// The proxy the system would use for `uri`, or empty for a direct connection.
std::string systemProxyFor(const char* uri) {
  GError* error = nullptr;
  gchar** proxies = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), uri, nullptr, &error);
  g_clear_error(&error);
  std::string proxy = proxies && proxies[0] && g_strcmp0(proxies[0], "direct://") != 0 ? proxies[0] : "";
  g_strfreev(proxies);
  return proxy;
}

}  // namespace

Result<std::unique_ptr<GtkMediaProxy>> GtkMediaProxy::start(WebKitWebContext* context, ShellDelegate& delegate) {
  std::unique_ptr<GtkMediaProxy> proxy(new GtkMediaProxy(delegate));
  proxy->m_server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(proxy->m_server, nullptr, onRequest, proxy.get(), nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(proxy->m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string text = error ? error->message : "cannot listen";
    g_clear_error(&error);
    return Error{text};
  }
  GSList* uris = soup_server_get_uris(proxy->m_server);
  int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (port <= 0) return Error{"the media proxy has no port"};

  // Plain http: goes to this proxy, except to loopback addresses ("localhost" cannot be exempted:
  // the pattern would cover asset.localhost too). Everything else keeps the system's proxy, when it
  // has one, or connects directly.
  const char* direct[] = {"127.0.0.0/8", "::1", nullptr};
  std::string systemProxy = systemProxyFor("https://www.youtube.com/");
  WebKitNetworkProxySettings* settings =
      webkit_network_proxy_settings_new(systemProxy.empty() ? nullptr : systemProxy.c_str(), direct);
  std::string proxyUri = "http://127.0.0.1:" + std::to_string(port);
  webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", proxyUri.c_str());
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                         WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
  return proxy;
}

GtkMediaProxy::~GtkMediaProxy() {
  if (m_server) {
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
  }
}

}  // namespace lanternby::platform
