#include "platform/x11/keycode_claims.h"

#include <unistd.h>

#include <vector>

#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {
namespace {

// A claim is four CARDINALs: owner window, keycode, plain and shifted keysym.
constexpr size_t kClaimWords = 4;
// Far more than a display has keycodes.
constexpr uint32_t kMaxClaimWords = 4096;

}  // namespace

KeycodeClaims::KeycodeClaims(Connection& connection) : xcb_(connection.xcb()), root_(connection.root()) {
    if (!xcb_) return;
    const auto atoms = connection.internAtoms({"_KESTRIM_SPARE_KEYCODES", "_KESTRIM_KEYBOARD_OWNER"});
    claimsAtom_ = atoms[0];
    markAtom_ = atoms[1];
    self_ = xcb_generate_id(xcb_);
    xcb_create_window(xcb_, 0, self_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, self_, markAtom_, XCB_ATOM_CARDINAL, 32, 1, &pid);
}

KeycodeClaims::~KeycodeClaims() {
    if (self_) xcb_destroy_window(xcb_, self_);
}

std::vector<KeycodeClaims::Claim> KeycodeClaims::read() const {
    std::vector<Claim> claims;
    if (!xcb_) return claims;
    const Owned<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        xcb_, xcb_get_property(xcb_, 0, root_, claimsAtom_, XCB_ATOM_CARDINAL, 0, kMaxClaimWords), nullptr)};
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32) return claims;
    const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const size_t count = static_cast<size_t>(xcb_get_property_value_length(reply.get())) / 4;
    for (size_t i = 0; i + kClaimWords <= count; i += kClaimWords) {
        if (words[i + 1] > 255) continue;
        claims.push_back(Claim{words[i], static_cast<uint8_t>(words[i + 1]), words[i + 2], words[i + 3]});
    }
    return claims;
}

void KeycodeClaims::write(const std::vector<Claim>& claims) {
    if (!xcb_) return;
    if (claims.empty()) {
        xcb_delete_property(xcb_, root_, claimsAtom_);
        return;
    }
    std::vector<uint32_t> words;
    for (const Claim& c : claims)
        words.insert(words.end(), {static_cast<uint32_t>(c.owner), c.keycode, static_cast<uint32_t>(c.plain),
                                   static_cast<uint32_t>(c.shifted)});
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, root_, claimsAtom_, XCB_ATOM_CARDINAL, 32,
                        static_cast<uint32_t>(words.size()), words.data());
}

bool KeycodeClaims::ownerAlive(Window owner) const {
    if (!xcb_ || owner == self_) return false;
    const Owned<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        xcb_, xcb_get_property(xcb_, 0, static_cast<xcb_window_t>(owner), markAtom_, XCB_ATOM_CARDINAL, 0, 1),
        nullptr)};
    return reply && reply->type == XCB_ATOM_CARDINAL;
}

void KeycodeClaims::record(uint8_t keycode, KeySym plain, KeySym shifted) {
    std::vector<Claim> claims = read();
    std::erase_if(claims, [&](const Claim& c) { return c.owner == self_ && c.keycode == keycode; });
    if (plain != NoSymbol || shifted != NoSymbol) claims.push_back(Claim{self_, keycode, plain, shifted});
    write(claims);
}

}  // namespace kestrim::x11
