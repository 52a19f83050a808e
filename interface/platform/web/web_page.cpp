/*
 * Answers questions about the page and its locale, and watches for changes. Structured answers
 * come from the page as JSON text, which is parsed without exceptions and checked field by field,
 * so malformed data gives empty values or is skipped. Groups of numbers are written into small
 * arrays supplied by the caller. Watchers pair a Callbacks entry with a page subscription, and
 * their Registration ends both.
 */
#include "web_page.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "web_bindings.h"
#include "web_callbacks.h"

namespace lanternby::web {
namespace {

using nlohmann::json;

std::string textField(const json& object, const char* name) {
  auto it = object.find(name);
  // A missing field and one of another type both give an empty string, so callers cannot tell them
  // apart.
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A watcher that completes with status 1 until its registration ends.
Registration watcher(std::function<void(Completion&)> callback, int (*start)(std::uint32_t id)) {
  std::uint32_t id = Callbacks::instance().add(std::move(callback), false);
  // A start function returns 0 when it cannot watch. The entry is then removed and the
  // registration returned is empty.
  if (!start(id)) {
    Callbacks::instance().remove(id);
    return {};
  }
  return Registration([id] {
    // The page stops first, so it does not complete an id that has been removed.
    lb_page_unwatch(id);
    Callbacks::instance().remove(id);
  });
}

}  // namespace

// --- page ---

PageLocation WebPage::location() {
  PageLocation location;
  // The false argument turns parse errors into a discarded value instead of an exception. That
  // value is not an object, so the check below returns a location with its default fields.
  json parsed = json::parse(takeText(lb_page_location()), nullptr, false);
  if (!parsed.is_object()) return location;
  location.href = textField(parsed, "href");
  location.origin = textField(parsed, "origin");
  location.protocol = textField(parsed, "protocol");
  location.host = textField(parsed, "host");
  location.hostname = textField(parsed, "hostname");
  location.port = textField(parsed, "port");
  location.pathname = textField(parsed, "pathname");
  location.search = textField(parsed, "search");
  location.hash = textField(parsed, "hash");
  // On an object that is not const, [] inserts null for a missing key, so an absent query fails
  // this test quietly. Pairs are kept as a list: [["a","1"],["a","2"]] gives two entries with the
  // same name.
  if (parsed["query"].is_array())
    for (const auto& pair : parsed["query"])
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
        location.query.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  return location;
}

void WebPage::reload() { lb_page_reload(); }
void WebPage::openInNewTab(std::string_view url) { lb_page_open(LB_TEXT(url)); }
bool WebPage::isOnline() { return lb_page_online() != 0; }
std::string WebPage::userAgent() { return takeText(lb_page_user_agent()); }

std::vector<std::string> WebPage::languages() {
  std::vector<std::string> list;
  json parsed = json::parse(takeText(lb_page_languages()), nullptr, false);
  // Unreadable text leaves the list empty, and entries that are not strings are skipped.
  if (parsed.is_array())
    for (const auto& language : parsed)
      if (language.is_string()) list.push_back(language.get<std::string>());
  return list;
}

Size WebPage::windowSize() {
  // lb_page_window fills three numbers: width, height and pixel ratio. The array needs all three
  // places even though two are used here.
  double out[3];
  lb_page_window(out);
  return {out[0], out[1]};
}

double WebPage::devicePixelRatio() {
  double out[3];
  lb_page_window(out);
  return out[2];
}

std::optional<VisualViewport> WebPage::visualViewport() {
  // The five numbers must come in the field order of VisualViewport. They are read only after the
  // call reports success, since the array starts uninitialised.
  double out[5];
  if (!lb_page_visual_viewport(out)) return std::nullopt;
  return VisualViewport{out[0], out[1], out[2], out[3], out[4]};
}

Registration WebPage::onVisualViewportChange(std::function<void()> callback) {
  // The callback gets no values, so it has to call visualViewport() for the new ones.
  return watcher([callback = std::move(callback)](Completion&) { callback(); }, lb_page_watch_visual_viewport);
}

bool WebPage::matchesMedia(std::string_view query) { return lb_page_matches_media(LB_TEXT(query)) != 0; }

Registration WebPage::watchMedia(std::string_view query, std::function<void(bool matches)> callback) {
  std::uint32_t id =
      Callbacks::instance().add([callback = std::move(callback)](Completion& c) { callback(c.number != 0); }, false);
  // Written out instead of using watcher(), whose start function takes an id and has no place for
  // the query.
  if (!lb_page_watch_media(id, LB_TEXT(query))) {
    Callbacks::instance().remove(id);
    return {};
  }
  return Registration([id] {
    lb_page_unwatch(id);
    Callbacks::instance().remove(id);
  });
}

void WebPage::log(std::string_view text) { lb_page_log(LB_TEXT(text)); }

// --- Intl ---

std::optional<std::string> WebIntl::resolvedTimeZone() { return takeString(lb_intl_time_zone()); }

std::optional<std::vector<TimePart>> WebIntl::hourMinuteParts(std::string_view zone, double epochMs) {
  auto text = takeString(lb_intl_hour_minute(LB_TEXT(zone), epochMs));
  // No text or text that is not an array gives nullopt, while an empty array gives an empty list.
  // From [["hour","09"],["literal",":"],["minute","05"]] come three parts in that order.
  if (!text) return std::nullopt;
  json parsed = json::parse(*text, nullptr, false);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<TimePart> parts;
  for (const auto& part : parsed)
    if (part.is_array() && part.size() == 2 && part[0].is_string() && part[1].is_string())
      parts.push_back({part[0].get<std::string>(), part[1].get<std::string>()});
  return parts;
}

std::optional<std::string> WebIntl::regionName(std::string_view upperCaseCode) {
  return takeString(lb_intl_region_name(LB_TEXT(upperCaseCode)));
}

int WebIntl::compare(std::string_view a, std::string_view b) { return lb_intl_compare(LB_TEXT(a), LB_TEXT(b)); }

std::string WebIntl::formatDate(double epochMs, DateStyle style) {
  // The style crosses as its enum number, so reordering DateStyle would change what the page
  // receives.
  return takeText(lb_intl_format_date(epochMs, static_cast<int>(style)));
}

std::optional<double> WebIntl::parseDate(std::string_view text) {
  double value = lb_intl_parse_date(LB_TEXT(text));
  // NaN marks text that is not a date. Zero could not serve, because it is the valid time of the
  // epoch itself.
  if (std::isnan(value)) return std::nullopt;
  return value;
}

std::string WebIntl::toLocaleUpperCase(std::string_view text) { return takeText(lb_intl_upper(LB_TEXT(text))); }

}  // namespace lanternby::web
