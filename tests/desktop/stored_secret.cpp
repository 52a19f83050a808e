// A plain Secret Service client for the desktop session test: it prints what the Secret Service holds
// under the given attributes without going through the host's own code.
//
//   lanternby-test-stored-secret NAME=VALUE...
//
// One line per matching item: "unlocked " followed by its secret text, or "locked". Exits 0 (also when
// nothing matches), 1 when the Secret Service cannot be asked, 2 on bad arguments.
#include <libsecret/secret.h>

#include <cstdio>
#include <cstring>

// GLib keeps some of what it allocates until the process ends: leak reports would be noise.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  for (int i = 1; i < argc; ++i) {
    char* separator = std::strchr(argv[i], '=');
    if (!separator) {
      std::fprintf(stderr, "usage: %s NAME=VALUE...\n", argv[0]);
      return 2;
    }
    *separator = '\0';
    g_hash_table_insert(attributes, argv[i], separator + 1);
  }

  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  GList* items =
      service ? secret_service_search_sync(
                    service, nullptr, attributes,
                    static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error)
              : nullptr;
  if (!service || error) {
    std::fprintf(stderr, "the Secret Service cannot be asked: %s\n", error ? error->message : "no answer");
    return 1;
  }
  for (GList* entry = items; entry; entry = entry->next) {
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(entry->data));
    if (!value) {
      std::puts("locked");
      continue;
    }
    gsize length = 0;
    const gchar* text = secret_value_get(value, &length);
    std::fputs("unlocked ", stdout);
    std::fwrite(text, 1, length, stdout);
    std::fputc('\n', stdout);
    secret_value_unref(value);
  }
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  g_hash_table_unref(attributes);
  return 0;
}
