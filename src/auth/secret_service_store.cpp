/*
 * Reads and writes one keyring item through libsecret's blocking calls. Each operation opens the
 * service, builds the lookup attributes and then searches or stores, and turns a GError into the
 * text the caller gets. The GLib and libsecret objects go straight into unique_ptrs with matching
 * deleters, so the early returns release them. Read keeps "no such item" apart from the other
 * failures, because the key loader creates a new key on NotFound.
 */
#include "secret_service_store.h"

#include <memory>

#include <libsecret/secret.h>

namespace lanternby::auth {

namespace {

// The schema is static because callers keep using the returned pointer after this function ends.
// The entry with a null name closes the attribute list.
const SecretSchema* installationSchema() {
  static const SecretSchema schema = {
      "co.brackwell.lanternby.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,  // the item is known by its service and account alone
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &schema;
}

// The deleters below pair each C type with its own release function, since a GError, a hash table
// and a SecretValue are not GObjects and cannot go through g_object_unref.
struct GObjectDeleter {
  void operator()(void* object) const { g_object_unref(object); }
};
struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct HashTableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
// Frees the list nodes and also drops the reference held on each item.
struct ItemListDeleter {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// Uses the fallback when there is no error object or its message is null or empty, so the caller
// always has some words to report.
std::string describe(const GError* error, const char* fallback) {
  return error && error->message && *error->message ? std::string(error->message) : std::string(fallback);
}

// Opens the service with an encrypted session, so the secret never crosses the bus in the clear.
std::unique_ptr<SecretService, GObjectDeleter> openService(std::string& error) {
  // The C call writes through a plain GError**, which a unique_ptr cannot offer, so the error
  // lands in a raw pointer and is wrapped right after the call. The same pattern recurs in read
  // and write.
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  ErrorPtr failure(raw);
  if (!service) {
    error = describe(failure.get(), "the secret service could not be reached");
    return nullptr;
  }
  return std::unique_ptr<SecretService, GObjectDeleter>(service);
}

std::unique_ptr<GHashTable, HashTableDeleter> attributesFor(std::string_view service, std::string_view account) {
  // A string_view need not end in a zero byte, which the C call below requires, so both are copied
  // first. The closing nullptr ends its variable argument list.
  std::string serviceText(service), accountText(account);
  return std::unique_ptr<GHashTable, HashTableDeleter>(secret_attributes_build(
      installationSchema(), "service", serviceText.c_str(), "account", accountText.c_str(), nullptr));
}

}  // namespace

CredentialRead SecretServiceStore::read(std::string_view service, std::string_view account) {
  CredentialRead result;
  // On failure the reason is written directly into result.error, so only the status is left to
  // set.
  auto secretService = openService(result.error);
  if (!secretService) {
    result.status = CredentialRead::Status::Unavailable;
    return result;
  }

  auto attributes = attributesFor(service, account);
  GError* raw = nullptr;
  // Unlock if needed and load the secret with the search, so a locked item is never taken for a
  // missing one (which would make a new key and replace the old).
  auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  std::unique_ptr<GList, ItemListDeleter> items(
      secret_service_search_sync(secretService.get(), installationSchema(), attributes.get(), flags, nullptr, &raw));
  ErrorPtr failure(raw);
  // An empty GList is a null pointer, and a failed search returns null too. The error must be
  // checked first, or a failed search would pass for a missing item.
  if (failure) {
    result.status = CredentialRead::Status::Failed;
    result.error = describe(failure.get(), "the search failed");
    return result;
  }
  if (!items) {
    result.status = CredentialRead::Status::NotFound;
    return result;
  }

  // Without SECRET_SEARCH_ALL the search returns at most one item, so the head of the list is the
  // whole result.
  auto* item = static_cast<SecretItem*>(items->data);
  // The item can still be locked after the search, for instance when the user dismisses the unlock
  // prompt. That is a failure, not an absence, so no new key is created over it.
  if (secret_item_get_locked(item)) {
    result.status = CredentialRead::Status::Failed;
    result.error = "the keyring holding it is locked";
    return result;
  }
  // Returns a reference of our own, or null when the item was found but its secret was not loaded.
  std::unique_ptr<SecretValue, ValueDeleter> value(secret_item_get_secret(item));
  if (!value) {
    result.status = CredentialRead::Status::Failed;
    result.error = "its secret could not be loaded";
    return result;
  }
  gsize length = 0;
  // The bytes belong to the value and go away with it, so they are copied into the result before
  // it is released.
  const gchar* bytes = secret_value_get(value.get(), &length);
  result.status = CredentialRead::Status::Found;
  result.text = SecretBytes::copyOf({reinterpret_cast<const unsigned char*>(bytes), length});
  return result;  // libsecret keeps the value in its own non-pageable memory and wipes it on release
}

std::optional<std::string> SecretServiceStore::write(std::string_view service, std::string_view account,
                                                     std::span<const unsigned char> text) {
  std::string error;
  auto secretService = openService(error);
  if (!secretService) return error;

  auto attributes = attributesFor(service, account);
  // The length is passed explicitly because the span has no terminating zero. The value takes its
  // own copy of the bytes.
  std::unique_ptr<SecretValue, ValueDeleter> value(
      secret_value_new(reinterpret_cast<const gchar*>(text.data()), static_cast<gssize>(text.size()), "text/plain"));
  GError* raw = nullptr;
  // An item in the collection with the same attributes is updated instead of a second one being
  // added, so a later search finds the new text.
  gboolean stored =
      secret_service_store_sync(secretService.get(), installationSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                "Lanternby installation key", value.get(), nullptr, &raw);
  ErrorPtr failure(raw);
  if (!stored) return describe(failure.get(), "the item could not be stored");
  return std::nullopt;
}

}  // namespace lanternby::auth
