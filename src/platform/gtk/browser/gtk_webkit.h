// The browser engine's calls, loaded at run time: the program does not link
// WebKitGTK, so the dynamic loader does not resolve it and its libraries
// before the frame can show (about 90 ms here). The first browser control
// loads it once the frame is on the screen.
#pragma once

#include <webkit2/webkit2.h>

namespace vgtk {

// Every engine call the browser control makes (WebKit's, and the
// JavaScriptCore and libsoup calls that come with it).
#define VGTK_WEBKIT_CALLS(X)                                            \
    X(webkit_authentication_request_cancel)                             \
    X(webkit_cookie_manager_set_persistent_storage)                     \
    X(webkit_download_cancel)                                           \
    X(webkit_download_error_quark)                                      \
    X(webkit_download_get_received_data_length)                         \
    X(webkit_download_get_response)                                     \
    X(webkit_download_get_web_view)                                     \
    X(webkit_download_set_allow_overwrite)                              \
    X(webkit_download_set_destination)                                  \
    X(webkit_javascript_result_get_js_value)                            \
    X(webkit_navigation_action_get_navigation_type)                     \
    X(webkit_navigation_action_get_request)                             \
    X(webkit_navigation_action_is_redirect)                             \
    X(webkit_navigation_policy_decision_get_navigation_action)          \
    X(webkit_network_error_quark)                                       \
    X(webkit_plugin_error_quark)                                        \
    X(webkit_policy_decision_ignore)                                    \
    X(webkit_policy_decision_use)                                       \
    X(webkit_policy_error_quark)                                        \
    X(webkit_response_policy_decision_get_response)                     \
    X(webkit_response_policy_decision_is_mime_type_supported)           \
    X(webkit_settings_new)                                              \
    X(webkit_settings_set_hardware_acceleration_policy)                 \
    X(webkit_uri_request_get_http_method)                               \
    X(webkit_uri_request_get_uri)                                       \
    X(webkit_uri_response_get_content_length)                           \
    X(webkit_uri_response_get_http_headers)                             \
    X(webkit_user_content_manager_add_script)                           \
    X(webkit_user_content_manager_new)                                  \
    X(webkit_user_content_manager_register_script_message_handler)      \
    X(webkit_user_content_manager_register_script_message_handler_in_world) \
    X(webkit_user_script_new_for_world)                                 \
    X(webkit_user_script_unref)                                         \
    X(webkit_web_context_new_with_website_data_manager)                 \
    X(webkit_web_view_evaluate_javascript)                              \
    X(webkit_web_view_get_context)                                      \
    X(webkit_web_view_get_settings)                                     \
    X(webkit_web_view_get_type)                                         \
    X(webkit_web_view_get_uri)                                          \
    X(webkit_web_view_get_user_content_manager)                         \
    X(webkit_web_view_is_loading)                                       \
    X(webkit_web_view_load_alternate_html)                              \
    X(webkit_web_view_load_html)                                        \
    X(webkit_web_view_load_uri)                                         \
    X(webkit_web_view_reload)                                           \
    X(webkit_web_view_terminate_web_process)                            \
    X(webkit_website_data_manager_get_cookie_manager)                   \
    X(webkit_website_data_manager_new)                                  \
    X(webkit_website_data_manager_new_ephemeral)                        \
    X(jsc_value_is_object)                                              \
    X(jsc_value_is_string)                                              \
    X(jsc_value_object_get_property)                                    \
    X(jsc_value_to_boolean)                                             \
    X(jsc_value_to_string)                                              \
    X(soup_message_headers_get_one)

struct WebKitCalls {
#define VGTK_WEBKIT_CALL_MEMBER(name) decltype(&::name) name;
    VGTK_WEBKIT_CALLS(VGTK_WEBKIT_CALL_MEMBER)
#undef VGTK_WEBKIT_CALL_MEMBER
};

// Loads the engine on the first call (it stays loaded); null when it cannot
// be loaded, and then no browser control can show a page.
const WebKitCalls* LoadWebKit();
// The engine's calls if it is loaded already, else null; loads nothing.
const WebKitCalls* LoadedWebKit();

}  // namespace vgtk
