#include "platform/x11/keycode_claims.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <vector>

namespace kestrim::x11 {
namespace {

// A claim is four CARDINALs: owner window, keycode, plain and shifted keysym.
constexpr size_t kClaimWords = 4;
// Far more than a display has keycodes.
constexpr long kMaxClaimWords = 4096;

}  // namespace

KeycodeClaims::KeycodeClaims(Display* display, Window root) : display_(display), root_(root) {
    if (!display_) return;
    claimsAtom_ = XInternAtom(display_, "_KESTRIM_SPARE_KEYCODES", False);
    markAtom_ = XInternAtom(display_, "_KESTRIM_KEYBOARD_OWNER", False);
    XSetWindowAttributes attributes{};
    self_ = XCreateWindow(display_, root_, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0,
                          &attributes);
    const long pid = getpid();
    XChangeProperty(display_, self_, markAtom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

KeycodeClaims::~KeycodeClaims() {
    if (self_) XDestroyWindow(display_, self_);
}

std::vector<KeycodeClaims::Claim> KeycodeClaims::read() const {
    std::vector<Claim> claims;
    if (!display_) return claims;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, root_, claimsAtom_, 0, kMaxClaimWords, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success)
        return claims;
    if (type == XA_CARDINAL && format == 32) {
        const auto* words = reinterpret_cast<const unsigned long*>(data);  // Xlib hands 32-bit items as longs
        for (size_t i = 0; i + kClaimWords <= count; i += kClaimWords) {
            if (words[i + 1] > 255) continue;
            claims.push_back(
                Claim{words[i], static_cast<uint8_t>(words[i + 1]), words[i + 2], words[i + 3]});
        }
    }
    if (data) XFree(data);
    return claims;
}

void KeycodeClaims::write(const std::vector<Claim>& claims) {
    if (!display_) return;
    if (claims.empty()) {
        XDeleteProperty(display_, root_, claimsAtom_);
        return;
    }
    std::vector<unsigned long> words;
    for (const Claim& c : claims) words.insert(words.end(), {c.owner, c.keycode, c.plain, c.shifted});
    XChangeProperty(display_, root_, claimsAtom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(words.data()), static_cast<int>(words.size()));
}

bool KeycodeClaims::ownerAlive(Window owner) const {
    if (!display_ || owner == self_) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool marked = XGetWindowProperty(display_, owner, markAtom_, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &count, &after, &data) == Success &&
                        type == XA_CARDINAL;
    if (data) XFree(data);
    return marked;
}

void KeycodeClaims::record(uint8_t keycode, KeySym plain, KeySym shifted) {
    std::vector<Claim> claims = read();
    std::erase_if(claims, [&](const Claim& c) { return c.owner == self_ && c.keycode == keycode; });
    if (plain != NoSymbol || shifted != NoSymbol) claims.push_back(Claim{self_, keycode, plain, shifted});
    write(claims);
}

}  // namespace kestrim::x11
