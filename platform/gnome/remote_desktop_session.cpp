#include "platform/gnome/remote_desktop_session.h"

#include <chrono>
#include <map>
#include <set>

namespace kestrim::gnome {
namespace {

constexpr const char* kRemoteDesktopService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteDesktopPath = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* kRemoteDesktopInterface = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteDesktopSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kScreenCastService = "org.gnome.Mutter.ScreenCast";
constexpr const char* kScreenCastPath = "/org/gnome/Mutter/ScreenCast";
constexpr const char* kScreenCastInterface = "org.gnome.Mutter.ScreenCast";
constexpr const char* kScreenCastSessionInterface = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* kStreamInterface = "org.gnome.Mutter.ScreenCast.Stream";

// The stream's pointer travels as metadata beside the frames.
constexpr uint32_t kCursorModeMetadata = 2;

using Options = std::map<std::string, sdbus::Variant>;
using MimeTypes = std::vector<std::string>;

// mutter 43 sends the owner's types as a structure around the list.
MimeTypes mimeTypesOf(const sdbus::Variant& types) {
    if (types.containsValueOfType<MimeTypes>()) return types.get<MimeTypes>();
    if (types.containsValueOfType<sdbus::Struct<MimeTypes>>()) return std::get<0>(types.get<sdbus::Struct<MimeTypes>>());
    return {};
}

}  // namespace

void NodeAnnouncement::announce(uint32_t node) {
    std::lock_guard guard(lock_);
    node_ = node;
    announced_.notify_all();
}

std::optional<uint32_t> NodeAnnouncement::waitFor(double seconds) {
    std::unique_lock lock(lock_);
    announced_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return node_.has_value(); });
    return node_;
}

RemoteDesktopSession::RemoteDesktopSession(sdbus::IConnection& connection, SelectionListener& listener) {
    sdbus::ObjectPath sessionPath, screenCastPath, streamPath;
    sdbus::createProxy(connection, kRemoteDesktopService, kRemoteDesktopPath)
        ->callMethod("CreateSession")
        .onInterface(kRemoteDesktopInterface)
        .storeResultsTo(sessionPath);
    remoteDesktop_ = sdbus::createProxy(connection, kRemoteDesktopService, sessionPath);
    remoteDesktop_->uponSignal("Closed").onInterface(kRemoteDesktopSessionInterface).call([closed = closed_] { *closed = true; });
    remoteDesktop_->uponSignal("SelectionOwnerChanged")
        .onInterface(kRemoteDesktopSessionInterface)
        .call([&listener](const Options& options) {
            const auto owner = options.find("session-is-owner");
            const auto types = options.find("mime-types");
            listener.ownerChanged(owner != options.end() && owner->second.containsValueOfType<bool>() &&
                                      owner->second.get<bool>(),
                                  types == options.end() ? std::vector<std::string>{} : mimeTypesOf(types->second));
        });
    remoteDesktop_->uponSignal("SelectionTransfer")
        .onInterface(kRemoteDesktopSessionInterface)
        .call([&listener](const std::string& mimeType, uint32_t serial) {
            listener.transferRequested(mimeType, serial);
        });
    remoteDesktop_->finishRegistration();
    const auto sessionId =
        remoteDesktop_->getProperty("SessionId").onInterface(kRemoteDesktopSessionInterface).get<std::string>();

    sdbus::createProxy(connection, kScreenCastService, kScreenCastPath)
        ->callMethod("CreateSession")
        .onInterface(kScreenCastInterface)
        .withArguments(Options{{"remote-desktop-session-id", sdbus::Variant(sessionId)}})
        .storeResultsTo(screenCastPath);
    screenCast_ = sdbus::createProxy(connection, kScreenCastService, screenCastPath);
    screenCast_->uponSignal("Closed").onInterface(kScreenCastSessionInterface).call([closed = closed_] { *closed = true; });
    screenCast_->finishRegistration();
    // The empty connector names the primary monitor.
    screenCast_->callMethod("RecordMonitor")
        .onInterface(kScreenCastSessionInterface)
        .withArguments(std::string(), Options{{"cursor-mode", sdbus::Variant(kCursorModeMetadata)}})
        .storeResultsTo(streamPath);
    streamPath_ = streamPath;
    stream_ = sdbus::createProxy(connection, kScreenCastService, streamPath);
    stream_->uponSignal("PipeWireStreamAdded").onInterface(kStreamInterface).call([node = node_](uint32_t id) {
        node->announce(id);
    });
    stream_->finishRegistration();

    remoteDesktop_->callMethod("Start").onInterface(kRemoteDesktopSessionInterface);
    readMonitor();
    remoteDesktop_->callMethod("EnableClipboard").onInterface(kRemoteDesktopSessionInterface).withArguments(Options{});
}

RemoteDesktopSession::~RemoteDesktopSession() {
    if (*closed_) return;
    try {
        remoteDesktop_->callMethod("Stop").onInterface(kRemoteDesktopSessionInterface);
    } catch (const sdbus::Error&) {  // mutter went away: nothing left to stop
    }
}

void RemoteDesktopSession::readMonitor() {
    const auto parameters = stream_->getProperty("Parameters").onInterface(kStreamInterface).get<Options>();
    const auto pair = [&](const char* name) {
        const auto it = parameters.find(name);
        return it == parameters.end() ? sdbus::Struct<int32_t, int32_t>{}
                                      : it->second.get<sdbus::Struct<int32_t, int32_t>>();
    };
    const auto position = pair("position"), size = pair("size");
    const auto name = parameters.find("output-name");
    monitor_ = Monitor{name == parameters.end() ? std::string() : name->second.get<std::string>(),
                       std::get<0>(position), std::get<1>(position), std::get<0>(size), std::get<1>(size)};
}

void RemoteDesktopSession::keycode(uint32_t evdevCode, bool pressed) {
    remoteDesktop_->callMethod("NotifyKeyboardKeycode")
        .onInterface(kRemoteDesktopSessionInterface)
        .withArguments(evdevCode, pressed);
}

void RemoteDesktopSession::keysym(uint32_t keysym, bool pressed) {
    remoteDesktop_->callMethod("NotifyKeyboardKeysym")
        .onInterface(kRemoteDesktopSessionInterface)
        .withArguments(keysym, pressed);
}

void RemoteDesktopSession::button(uint32_t evdevCode, bool pressed) {
    remoteDesktop_->callMethod("NotifyPointerButton")
        .onInterface(kRemoteDesktopSessionInterface)
        .withArguments(static_cast<int32_t>(evdevCode), pressed);
}

void RemoteDesktopSession::axisSteps(uint32_t axis, int32_t steps) {
    remoteDesktop_->callMethod("NotifyPointerAxisDiscrete")
        .onInterface(kRemoteDesktopSessionInterface)
        .withArguments(axis, steps);
}

void RemoteDesktopSession::moveTo(double x, double y) {
    remoteDesktop_->callMethod("NotifyPointerMotionAbsolute")
        .onInterface(kRemoteDesktopSessionInterface)
        .withArguments(streamPath_, x, y);
}

void RemoteDesktopSession::moveBy(double dx, double dy) {
    remoteDesktop_->callMethod("NotifyPointerMotionRelative")
        .onInterface(kRemoteDesktopSessionInterface)
        .withArguments(dx, dy);
}

void RemoteDesktopSession::ping() { stream_->getProperty("Parameters").onInterface(kStreamInterface); }

void RemoteDesktopSession::offerSelection(const std::vector<std::string>& mimeTypes) {
    remoteDesktop_->callMethod("SetSelection")
        .onInterface(kRemoteDesktopSessionInterface)
        .withArguments(Options{{"mime-types", sdbus::Variant(mimeTypes)}});
}

sdbus::UnixFd RemoteDesktopSession::selectionWrite(uint32_t serial) {
    sdbus::UnixFd fd;
    remoteDesktop_->callMethod("SelectionWrite")
        .onInterface(kRemoteDesktopSessionInterface)
        .withArguments(serial)
        .storeResultsTo(fd);
    return fd;
}

void RemoteDesktopSession::selectionWriteDone(uint32_t serial, bool written) {
    remoteDesktop_->callMethod("SelectionWriteDone")
        .onInterface(kRemoteDesktopSessionInterface)
        .withArguments(serial, written);
}

sdbus::UnixFd RemoteDesktopSession::selectionRead(const std::string& mimeType) {
    sdbus::UnixFd fd;
    remoteDesktop_->callMethod("SelectionRead")
        .onInterface(kRemoteDesktopSessionInterface)
        .withArguments(mimeType)
        .storeResultsTo(fd);
    return fd;
}

bool meansMutterIsGone(const sdbus::Error& error) {
    static const std::set<std::string> kGone{
        "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.UnknownObject",  "org.freedesktop.DBus.Error.NoReply",
        "org.freedesktop.DBus.Error.Timeout",        "org.freedesktop.DBus.Error.Disconnected",
    };
    return kGone.contains(error.getName());
}

}  // namespace kestrim::gnome
