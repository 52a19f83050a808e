// The JS side of the web adapters (js/*.js, linked with --js-library), as C functions.
// Strings go to JS as (pointer, byte length); strings come back as a buffer allocated with
// lb_web_alloc ([u32 length][bytes][0]) or 0 for null, which takeString() reads and frees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A string argument: pointer and byte length.
#define LB_TEXT(text) (text).data(), static_cast<int>((text).size())

extern "C" {
using lb_id = std::uint32_t;
using lb_text = const char*;
using lb_out = char*;  // a string from JS; see takeString()

void lb_web_start();

// timers.js
double lb_clock_now();
double lb_clock_monotonic();
// The id is a Callbacks id, and the ticks arrive through lb_web_complete. A repeating timer needs
// an entry added with once = false: complete() erases a one-shot entry before running it, so the
// second tick would find nothing.
void lb_timer_set(lb_id id, double ms, int repeat);
void lb_timer_clear(lb_id id, int repeat);
void lb_frame_request(lb_id id);
void lb_frame_cancel(lb_id id);
int lb_idle_supported();
void lb_idle_request(lb_id id, double timeoutMs);
void lb_idle_cancel(lb_id id);

// media.js
void lb_media_play(lb_id element, lb_id completion);
void lb_media_call(lb_id element, int which);
double lb_media_get(lb_id element, int property);
int lb_media_set(lb_id element, int property, double value);

// dom.js
void lb_dom_init(double* scratch);
// The tag need not end in a zero byte, since LB_TEXT passes a view's data and its size; length
// alone marks the end. svg is 1 for Namespace::Svg and 0 otherwise.
lb_id lb_dom_create(lb_text tag, int length, int svg);
lb_id lb_dom_create_text(lb_text text, int length);
// A reference of 0 means no reference node: appendChild passes 0 to put the child last.
void lb_dom_insert(lb_id parent, lb_id child, lb_id reference);
void lb_dom_remove(lb_id node);
// children points at the caller's own array of ids and stays the caller's. For an empty span count
// is 0 and the pointer may be null.
void lb_dom_replace_children(lb_id parent, const lb_id* children, int count);
lb_id lb_dom_parent(lb_id node);
// The returned list is heap memory that has to go through takeIds exactly once, or it leaks.
// Children 7, 8 and 9 come back as the four words 3, 7, 8, 9.
std::uint32_t* lb_dom_children(lb_id node);
int lb_dom_contains(lb_id ancestor, lb_id node);
int lb_dom_connected(lb_id node);
lb_id lb_dom_root(int which);  // 0 <html>, 1 <head>, 2 <body>
lb_id lb_dom_by_id(lb_text id, int length);
lb_id lb_dom_closest(lb_id node, lb_text selector, int length);
int lb_dom_matches(lb_id node, lb_text selector, int length);
lb_id lb_dom_query(lb_id root, lb_text selector, int length);
std::uint32_t* lb_dom_query_all(lb_id root, lb_text selector, int length);
lb_out lb_dom_tag(lb_id node);
void lb_dom_release(lb_id node);
void lb_dom_set_attribute(lb_id node, lb_text name, int nameLength, lb_text value, int valueLength);
void lb_dom_remove_attribute(lb_id node, lb_text name, int length);
// Null and an empty string are different results here. takeString keeps them apart as nullopt and
// ""; takeText would turn both into "".
lb_out lb_dom_get_attribute(lb_id node, lb_text name, int length);
// op chooses the action: WebDom passes 0 to add, 1 to remove, 2 to toggle and 3 to test. force
// matters to the toggle, where 1 and 0 ask for the class on or off and -1 leaves it unforced; the
// other three calls pass -1. WebDom reads the result for toggle and test and ignores it for add
// and remove.
int lb_dom_class(lb_id node, lb_text name, int length, int op, int force);
void lb_dom_set_text(lb_id node, lb_text text, int length);
lb_out lb_dom_get_text(lb_id node);
void lb_dom_set_style(lb_id node, lb_text property, int propertyLength, lb_text value, int valueLength);
lb_out lb_dom_get_style(lb_id node, lb_text property, int length);
lb_out lb_dom_computed_style(lb_id node, lb_text property, int length);
lb_out lb_dom_value(lb_id node);
void lb_dom_set_value(lb_id node, lb_text value, int length);
int lb_dom_checked(lb_id node);
void lb_dom_set_checked(lb_id node, int checked);
void lb_dom_selection(lb_id node, int* out);
void lb_dom_set_selection(lb_id node, int start, int end);
void lb_dom_focus(lb_id node, int preventScroll);
void lb_dom_blur(lb_id node);
lb_id lb_dom_active();
void lb_dom_rect(lb_id node, double* out);
void lb_dom_client_size(lb_id node, double* out);
// out needs room for six doubles in the order of ScrollState's members. lb_dom_rect likewise fills
// four for Rect, and lb_dom_client_size two for Size.
void lb_dom_scroll_state(lb_id node, double* out);
// An axis for which the caller gave no value arrives as NaN, because 0 is a real scroll position.
// Scrolling to top 120 alone is passed as (120, NaN).
void lb_dom_scroll_to(lb_id node, double top, double left, int smooth);
void lb_dom_scroll_into_view(lb_id node, int block, int smooth);
// The caller picks the listener id, and events carry it back to lb_web_dom_event. flags adds 1 for
// capture, 2 for passive and 4 for once, so capture with once is 5. A result of 0 means nothing
// was attached, and addListener then drops its entry.
int lb_dom_listen(lb_id target, lb_text type, int length, lb_id listener, int flags);
// Needs no target or type: the id is enough, and WebDom uses this for ids given to lb_dom_listen
// and to lb_dom_observe_size, which come from one counter.
void lb_dom_unlisten(lb_id listener);
int lb_dom_observe_size(lb_id target, lb_id listener);
void lb_dom_dispatch_custom(lb_id target, lb_text type, int typeLength, lb_text detail, int detailLength);
void lb_dom_pointer_capture(lb_id node, int pointerId, int capture);
// id is both the Callbacks id that reports the finish and the handle that lb_dom_cancel_animation
// takes.
void lb_dom_animate(lb_id node, lb_text frames, int framesLength, double duration, double delay, lb_text easing,
                    int easingLength, lb_text fill, int fillLength, double iterations, lb_id id);
void lb_dom_cancel_animation(lb_id id);
int lb_dom_hidden();
int lb_dom_has_focus();
void lb_dom_set_title(lb_text text, int length);
void lb_dom_fonts_ready(lb_id id);
void lb_dom_decode_image(lb_id node, lb_id id);

// net.js
void lb_http_fetch(lb_id id, lb_text method, int methodLength, lb_text url, int urlLength, lb_text headers,
                   int headersLength, lb_text body, int bodyLength, int hasBody, int flags);
void lb_http_abort(lb_id id);
// The result is itself an allocated string or null, so it has to be taken even when its text is of
// no interest. The socket's events arrive under id, whose entry must not be one-shot if more than
// the first is to be heard.
lb_out lb_ws_open(lb_id id, lb_text url, int length);
int lb_ws_send(lb_id id, lb_text text, int length);
void lb_ws_close(lb_id id, int code, lb_text reason, int length);
int lb_ws_state(lb_id id);
void lb_ws_release(lb_id id);

// host.js
int lb_host_flag();
int lb_host_has_bridge();
void lb_host_invoke(lb_id id, lb_text command, int commandLength, lb_text args, int argsLength);
// Two numbers are in play: id names the Callbacks entry, while the returned number is the one
// lb_host_unregister takes.
std::uint32_t lb_host_register(lb_id id);
void lb_host_unregister(std::uint32_t callback);
lb_out lb_host_settings();

// keys.js
int lb_keys_has_crypto();
int lb_keys_has_database();
void lb_keys_open(lb_id id, lb_text name, int nameLength, int version, lb_text store, int storeLength);
void lb_keys_close(std::uint32_t db);
void lb_keys_read(lb_id id, std::uint32_t db, lb_text key, int length);
void lb_keys_generate(lb_id id);
void lb_keys_add(lb_id id, std::uint32_t db, lb_text key, int length, std::uint32_t pair);
void lb_keys_export(lb_id id, std::uint32_t pair);
void lb_keys_sign(lb_id id, std::uint32_t pair, const std::uint8_t* message, int length);
void lb_keys_release(std::uint32_t pair);

// graphics.js (WebGL 1: context flags 1 alpha, 2 premultiplied, 4 antialias, 8 preserve drawing;
// texture flags 1 repeat, 2 nearest, 4 flip y, 8 premultiply)
std::uint32_t lb_gl_create(lb_id canvas, int flags);
void lb_gl_destroy(std::uint32_t context);
void lb_gl_watch(std::uint32_t context, int restored, lb_id callback);
int lb_gl_is_lost(std::uint32_t context);
int lb_gl_program(std::uint32_t context, lb_text vertex, int vertexLength, lb_text fragment, int fragmentLength,
                  std::uint32_t* out);
std::uint32_t lb_gl_buffer(std::uint32_t context, const float* data, int count);
std::uint32_t lb_gl_texture(std::uint32_t context, int flags);
int lb_gl_upload_element(std::uint32_t context, std::uint32_t texture, lb_id source);
int lb_gl_upload_pixels(std::uint32_t context, std::uint32_t texture, int width, int height, const std::uint8_t* bytes,
                        int length);
void lb_gl_delete(std::uint32_t context, std::uint32_t object);
void lb_gl_viewport(std::uint32_t context, int x, int y, int width, int height);
void lb_gl_scissor(std::uint32_t context, int enabled, int x, int y, int width, int height);
void lb_gl_clear(std::uint32_t context, float r, float g, float b, float a);
void lb_gl_blend(std::uint32_t context, int mode);
void lb_gl_use(std::uint32_t context, std::uint32_t program);
void lb_gl_attribute(std::uint32_t context, std::uint32_t program, lb_text name, int length, std::uint32_t buffer,
                     int components);
void lb_gl_uniform(std::uint32_t context, std::uint32_t program, lb_text name, int length, const float* values,
                   int count);
void lb_gl_uniform_int(std::uint32_t context, std::uint32_t program, lb_text name, int length, int value);
void lb_gl_bind_texture(std::uint32_t context, int unit, std::uint32_t texture);
void lb_gl_draw_strip(std::uint32_t context, int first, int count);
// Pixel bytes come in the string layout. Zero bytes are ordinary in them, so the stored length has
// to be used, as takeBytes does, and not a search for the closing zero.
lb_out lb_gl_read_pixels(std::uint32_t context, int x, int y, int width, int height);
int lb_gl_force(std::uint32_t context, int lose);
std::uint32_t lb_c2d_create(lb_id canvas);
void lb_c2d_destroy(std::uint32_t context);
void lb_c2d_clear(std::uint32_t context);
void lb_c2d_transform(std::uint32_t context, double a, double b, double c, double d, double e, double f);
void lb_c2d_compositing(std::uint32_t context, lb_text operation, int length);
void lb_c2d_fill_rect(std::uint32_t context, double x, double y, double width, double height, lb_text colour,
                      int length);
void lb_c2d_draw(std::uint32_t context, lb_id source, double x, double y, double width, double height);
lb_out lb_c2d_read_pixels(std::uint32_t context, int x, int y, int width, int height);
void lb_c2d_draw_part(std::uint32_t context, lb_id source, double sx, double sy, double sw, double sh, double dx,
                      double dy, double dw, double dh);
lb_out lb_c2d_encode(std::uint32_t context, lb_text type, int length, double quality);

// files.js
double lb_files_size(lb_id input);  // -1 when no file is chosen
lb_out lb_files_type(lb_id input);
void lb_files_open_image(lb_id input, lb_id completion);

// video.js
void lb_video_rate(lb_id video, double rate);
int lb_video_frame_supported();
// callback is completed once per presented frame, so its entry needs once = false; a one-shot
// entry would be gone after the first frame.
int lb_video_frames(lb_id video, lb_id callback);

// frames.js (window messages, intersection, and the video service's player API)
void lb_frame_post(lb_id frame, lb_text json, int jsonLength, lb_text origin, int originLength);
void lb_frame_listen(lb_id frame, lb_id callback);
void lb_frame_unlisten(lb_id callback);
void lb_intersection_observe(lb_id node, lb_text thresholds, int length, lb_id callback);
void lb_vs_load_api(lb_text url, int length, lb_id callback);
void lb_vs_forget_api();
// A result of 0 means no player, and lb_vs_last_error then supplies the message. The single
// callback id has to serve all four handlers of VideoPlayerEvents, so its entry must survive the
// first event.
std::uint32_t lb_vs_create(lb_text hostId, int hostLength, lb_text videoId, int videoLength, lb_text vars,
                           int varsLength, lb_id callback);
lb_out lb_vs_last_error();
void lb_vs_command(std::uint32_t player, int command, double value);
double lb_vs_read(std::uint32_t player, int reading);
lb_id lb_vs_frame(std::uint32_t player);
void lb_vs_destroy(std::uint32_t player);

// page.js
lb_out lb_page_location();
void lb_page_reload();
void lb_page_open(lb_text url, int length);
int lb_page_online();
lb_out lb_page_user_agent();
lb_out lb_page_languages();
void lb_page_window(double* out);
int lb_page_visual_viewport(double* out);
int lb_page_watch_visual_viewport(lb_id id);
int lb_page_matches_media(lb_text query, int length);
int lb_page_watch_media(lb_id id, lb_text query, int length);
// Takes the id alone, so the caller need not say whether it was watching the visual viewport or a
// media query.
void lb_page_unwatch(lb_id id);
void lb_page_log(lb_text text, int length);
int lb_storage_available();
lb_out lb_storage_get(lb_text key, int length);
int lb_storage_set(lb_text key, int keyLength, lb_text value, int valueLength);
void lb_storage_remove(lb_text key, int length);
double lb_random();
void lb_random_fill(std::uint8_t* bytes, int length);
int lb_random_has_uuid();
lb_out lb_random_uuid();
lb_out lb_intl_time_zone();
// Times cross as double because milliseconds since 1970 do not fit in 32 bits; a double holds
// whole milliseconds exactly up to 2^53.
lb_out lb_intl_hour_minute(lb_text zone, int length, double epochMs);
lb_out lb_intl_region_name(lb_text code, int length);
int lb_intl_compare(lb_text a, int aLength, lb_text b, int bLength);
lb_out lb_intl_format_date(double epochMs, int style);
double lb_intl_parse_date(lb_text text, int length);
lb_out lb_intl_upper(lb_text text, int length);
}

namespace lanternby::web {

// Reads and frees a string that JS allocated; nothing for null.
std::optional<std::string> takeString(char* buffer);
// For callers that have no use for the difference between null and empty: both give "". The buffer
// is freed as in takeString, so the pointer is dead afterwards.
inline std::string takeText(char* buffer) { return takeString(buffer).value_or(std::string()); }
// Reads and frees bytes that JS allocated (the string layout); empty for null.
std::vector<std::uint8_t> takeBytes(char* buffer);
// Reads and frees an id list that JS allocated ([u32 count][ids...]).
std::vector<std::uint32_t> takeIds(std::uint32_t* buffer);

}  // namespace lanternby::web
