#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {

Connection::Connection() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(c);
        return;
    }
    xcb_ = c;
    screen_ = screens.data;
}

Connection::~Connection() {
    if (xcb_) xcb_disconnect(xcb_);
}

// A request with a reply, answered only once everything before it is.
void Connection::sync() {
    if (xcb_) Owned<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(xcb_, xcb_get_input_focus(xcb_), nullptr));
}

std::vector<xcb_atom_t> Connection::internAtoms(const std::vector<std::string_view>& names) {
    std::vector<xcb_atom_t> atoms(names.size(), XCB_ATOM_NONE);
    if (!xcb_) return atoms;
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (std::string_view name : names)
        cookies.push_back(xcb_intern_atom(xcb_, 0, static_cast<uint16_t>(name.size()), name.data()));
    for (size_t i = 0; i < cookies.size(); ++i)
        if (Owned<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(xcb_, cookies[i], nullptr)})
            atoms[i] = reply->atom;
    return atoms;
}

xcb_window_t Connection::newWindow(uint32_t eventMask) {
    const xcb_window_t window = xcb_generate_id(xcb_);
    xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, window, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    return window;
}

bool Connection::offers(xcb_extension_t& extension) {
    if (!xcb_) return false;
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(xcb_, &extension);
    return data && data->present;
}

int Connection::firstEvent(xcb_extension_t& extension) {
    if (!xcb_) return -1;
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(xcb_, &extension);
    return data && data->present ? data->first_event : -1;
}

}  // namespace kestrim::x11
