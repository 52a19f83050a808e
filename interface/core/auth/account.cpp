/*
 * Turns received JSON into accounts and sessions, giving nullopt for a record it refuses.
 * readAuthSession takes token and expiry, has parseIsoInstant place the expiry in time and
 * readAccount read the nested account, then joins them through setSessionAccount. The data is held
 * twice, as typed members and as raw JSON, and a change has to reach both, because Account
 * equality compares raw alone.
 */
#include "account.h"

#include <cmath>

#include "interface/core/api/json_fields.h"

namespace lanternby {

namespace jf = json_fields;

namespace {

bool isAllowedPolicy(const Json* value) {
  const std::string* text = jf::textOf(value);
  return text && (*text == "nobody" || *text == "sharing-a-place");
}

}  // namespace

std::optional<Account> readAccount(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Json raw = value;
  // Erased before the wire read, so the reader meets no unsupported policy, and the same trimmed
  // copy becomes account.raw. Erasing an absent key does nothing.
  if (!isAllowedPolicy(jf::member(value, "conversationRequestPolicy"))) raw.erase("conversationRequestPolicy");
  std::optional<WireAccount> wire = readWireAccount(raw);
  if (!wire) return std::nullopt;
  Account account;
  static_cast<WireAccount&>(account) = std::move(*wire);
  account.raw = std::move(raw);
  return account;
}

Account normaliseAccount(Account account, const AvatarAddress& avatarAddress) {
  if (account.avatarUrl && avatarAddress) {
    account.avatarUrl = avatarAddress(*account.avatarUrl);
    account.raw["avatarUrl"] = *account.avatarUrl;
  }
  if (!account.conversationRequestPolicy) account.raw.erase("conversationRequestPolicy");
  return account;
}

std::optional<AuthSession> readAuthSession(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto accessToken = jf::nonEmptyText(value, "accessToken");
  auto expiresAt = jf::text(value, "expiresAt");
  const Json* accountValue = jf::member(value, "account");
  if (!accessToken || !expiresAt || !accountValue) return std::nullopt;
  auto expiresAtMs = parseIsoInstant(*expiresAt);
  auto account = readAccount(*accountValue);
  if (!expiresAtMs || !account) return std::nullopt;
  AuthSession session;
  session.accessToken = *accessToken;
  session.expiresAt = *expiresAt;
  session.expiresAtMs = *expiresAtMs;
  session.raw = value;
  // Has to follow the assignment of session.raw: the other way round, the account as received
  // would overwrite the trimmed one.
  setSessionAccount(session, std::move(*account));
  return session;
}

void setSessionAccount(AuthSession& session, Account account) {
  // Copied out before the next line moves the account away.
  session.raw["account"] = account.raw;
  session.account = std::move(account);
}

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long daysFromCivil(long long year, unsigned month, unsigned day) {
  // Years start in March here, which puts a leap day last and moves January and February into the
  // year before. 1970-01-01 gives year 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra
  // 135080; 4 * 146097 + 135080 - 719468 is 0.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

bool isLeap(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : m_text(text) {}
  // All or nothing: on failure neither the position nor `out` changes, so a caller can probe for
  // optional digits and keep its default.
  bool digits(std::size_t count, long long& out) {
    if (m_at + count > m_text.size()) return false;
    long long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = m_text[m_at + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    m_at += count;
    out = value;
    return true;
  }
  bool accept(char c) {
    if (m_at < m_text.size() && m_text[m_at] == c) return ++m_at, true;
    return false;
  }
  bool acceptOneOf(std::string_view set, char& which) {
    if (m_at < m_text.size() && set.find(m_text[m_at]) != std::string_view::npos) return which = m_text[m_at++], true;
    return false;
  }
  bool atEnd() const { return m_at == m_text.size(); }

 private:
  std::string_view m_text;
  std::size_t m_at = 0;
};

}  // namespace

std::optional<double> parseIsoInstant(std::string_view text) {
  Scanner scan(text);
  long long year, month, day, hour = 0, minute = 0, second = 0;
  double fraction = 0;
  if (!scan.digits(4, year) || !scan.accept('-') || !scan.digits(2, month) || !scan.accept('-') || !scan.digits(2, day))
    return std::nullopt;
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes the table, and the day before daysFromCivil, which has
  // no range checks of its own.
  if (month < 1 || month > 12) return std::nullopt;
  int monthDays = kDaysInMonth[month - 1] + (month == 2 && isLeap(year) ? 1 : 0);
  if (day < 1 || day > monthDays) return std::nullopt;
  double offsetMinutes = 0;
  if (!scan.atEnd()) {
    char separator;
    if (!scan.acceptOneOf("Tt ", separator)) return std::nullopt;
    if (!scan.digits(2, hour) || !scan.accept(':') || !scan.digits(2, minute)) return std::nullopt;
    if (scan.accept(':')) {
      if (!scan.digits(2, second)) return std::nullopt;
      if (scan.accept('.') || scan.accept(',')) {
        double scale = 0.1;
        long long digit;
        bool any = false;
        while (scan.digits(1, digit)) fraction += digit * scale, scale /= 10, any = true;
        if (!any) return std::nullopt;
      }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    char zone;
    if (scan.acceptOneOf("Zz", zone)) {
    } else if (scan.acceptOneOf("+-", zone)) {
      long long offsetHours, offsetMins = 0;
      if (!scan.digits(2, offsetHours)) return std::nullopt;
      if (scan.accept(':')) {
        if (!scan.digits(2, offsetMins)) return std::nullopt;
      } else {
        // The result is ignored on purpose: "+02" leaves offsetMins at 0, and in "+023" the stray
        // 3 stays unread and fails the atEnd check below.
        scan.digits(2, offsetMins);
      }
      if (offsetHours > 23 || offsetMins > 59) return std::nullopt;
      // Positive east of UTC and subtracted below: 14:00+02:00 gives 120 and so 12:00 UTC,
      // 11:30-0030 gives -30 and also 12:00.
      offsetMinutes = static_cast<double>(offsetHours * 60 + offsetMins) * (zone == '-' ? -1 : 1);
    } else {
      return std::nullopt;  // a local time without a zone names no single instant
    }
  }
  if (!scan.atEnd()) return std::nullopt;
  double days = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
  double seconds = days * 86400 + static_cast<double>(hour * 3600 + minute * 60 + second) - offsetMinutes * 60;
  // Digits past the millisecond are cut, so .9999 gives 999. The small addend keeps a sum of
  // decimal digits that lands just under a whole millisecond from losing one.
  return seconds * 1000 + std::floor(fraction * 1000 + 1e-6);
}

LocalIdentity identityFromAccount(const Account& account, const std::string& fallbackName, bool onboarded) {
  LocalIdentity identity;
  identity.id = account.id;
  identity.name = account.displayName && !account.displayName->empty() ? *account.displayName : fallbackName;
  identity.onboarded = onboarded;
  identity.avatarUrl = account.avatarUrl;
  identity.place = account.city;
  identity.origin = account.country;
  return identity;
}

}  // namespace lanternby
